#!/usr/bin/env python3
"""Benchmark: builds the program and the textbook yardstick, makes deterministic
word lists, runs both with stdin and stdout on files, runs interleaved, and
prints medians: CPU and wall time, words per second, peak memory, bytes per
entry, each also as a ratio to the yardstick; then a scale series of the
program alone.  The two programs' outputs must be the same bytes.

usage: python3 bench/banco.py [--fumo] [--ripetizioni N] [--senza-10m]
  --fumo         tiny sizes, one run, no scale series: a quick check for CI
"""
import argparse
import filecmp
import os
import random
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

RADICE = Path(__file__).resolve().parent.parent
COSTRUZIONE = RADICE / "build-bench"
DATI = COSTRUZIONE / "dati"

CONSONANTI = "bcdfglmnprstvz"
VOCALI = "aeiou"
ACCENTATE = "àèéìòù"

# name, pairs, lookups; targets as ratios to the yardstick (CPU, peak memory)
CARICHI = [
    ("W1", 300_000, 300_000, 0.2, 0.8),
    ("W2", 20_000, 1_000_000, 0.1, None),
]
CARICHI_FUMO = [("W1", 2_000, 2_000, None, None), ("W2", 200, 5_000, None, None)]
SCALA = [100_000, 1_000_000, 10_000_000]
MASSIMO_BYTE_PER_VOCE = 90


def costruisci():
    subprocess.run(["cmake", "-S", str(RADICE), "-B", str(COSTRUZIONE), "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(COSTRUZIONE)], check=True, stdout=subprocess.DEVNULL)
    compilatore = os.environ.get("CXX") or shutil.which("c++") or "g++"
    for nome in ("riferimento", "misura"):
        subprocess.run([compilatore, "-std=c++17", "-O3", "-o", str(COSTRUZIONE / nome),
                        str(RADICE / "bench" / (nome + ".cpp"))], check=True)
    return COSTRUZIONE / "dizionario", COSTRUZIONE / "riferimento"


def parola(rng):
    """An Italian-like word of 3 to 14 letters; a fifth end in an accented letter."""
    n = rng.randint(3, 14)
    vocale = rng.random() < 0.3
    lettere = []
    for _ in range(n):
        lettere.append(rng.choice(VOCALI if vocale else CONSONANTI))
        vocale = not vocale
    if rng.random() < 0.2:
        lettere[-1] = rng.choice(ACCENTATE)
    return "".join(lettere)


def genera(coppie, ricerche, seme=1):
    """Writes (once) the input for that many distinct pairs and lookups, half of them hits."""
    percorso = DATI / ("coppie%d-ricerche%d-seme%d.txt" % (coppie, ricerche, seme))
    if percorso.exists():
        return percorso
    DATI.mkdir(parents=True, exist_ok=True)
    rng = random.Random(seme)
    chiavi = set()
    ordine = []
    temporaneo = percorso.with_suffix(".tmp")
    with open(temporaneo, "w", encoding="utf-8") as f:
        while len(ordine) < coppie:
            p = parola(rng)
            if p in chiavi:
                continue
            chiavi.add(p)
            ordine.append(p)
            f.write("%s %s\n" % (p, parola(rng)))
        f.write("*\n")
        for i in range(ricerche):
            if i % 2 == 0:
                f.write(rng.choice(ordine) + "\n")
            else:
                p = parola(rng)
                while p in chiavi:
                    p = parola(rng)
                f.write(p + "\n")
        f.write("*\n")
    temporaneo.rename(percorso)
    return percorso


def misura(programma, ingresso, uscita):
    """CPU seconds, wall seconds and peak resident memory in bytes of one run."""
    risultato = subprocess.run([str(COSTRUZIONE / "misura"), str(ingresso), str(uscita), str(programma)],
                               check=True, capture_output=True, text=True).stdout.split()
    stato, cpu, parete, picco = int(risultato[0]), float(risultato[1]), float(risultato[2]), int(risultato[3])
    if stato != 0:
        sys.exit("%s ended with status %d" % (programma, stato))
    return cpu, parete, picco


def mediane(misure):
    return [statistics.median(m[k] for m in misure) for k in range(3)]


def vuoto(programma, ripetizioni):
    """Peak memory of a run that stores nothing: what every run pays anyway."""
    ingresso = DATI / "vuoto.txt"
    ingresso.write_bytes(b"*\n*\n")
    return statistics.median(misura(programma, ingresso, os.devnull)[2] for _ in range(ripetizioni))


def riga(nome, a, b, formato):
    rapporto = "%.3f" % (a / b) if b else "-"
    print("  %-14s %14s %14s %8s" % (nome, formato % a, formato % b, rapporto))


def carichi(dizionario, riferimento, elenco, ripetizioni, memoria=True):
    risultati = {}
    file = {nome: genera(c, r) for nome, c, r, _, _ in elenco}
    base = (vuoto(dizionario, ripetizioni), vuoto(riferimento, ripetizioni))
    misure = {nome: ([], []) for nome, *_ in elenco}
    for giro in range(ripetizioni):  # interleaved, so both see the same machine
        for nome, *_ in elenco:
            uscite = (DATI / (nome + ".dizionario.out"), DATI / (nome + ".riferimento.out"))
            misure[nome][0].append(misura(dizionario, file[nome], uscite[0]))
            misure[nome][1].append(misura(riferimento, file[nome], uscite[1]))
            if giro == 0 and not filecmp.cmp(uscite[0], uscite[1], shallow=False):
                sys.exit("%s: the outputs of dizionario and riferimento differ" % nome)
    for nome, coppie, ricerche, obiettivo_cpu, obiettivo_mem in elenco:
        parole = 2 * coppie + ricerche + 2
        d, r = mediane(misure[nome][0]), mediane(misure[nome][1])
        per_voce = [(x[2] - b) / coppie for x, b in zip((d, r), base)]
        print("%s: %d pairs + %d lookups, medians of %d (outputs identical)" % (nome, coppie, ricerche, ripetizioni))
        print("  %-14s %14s %14s %8s" % ("", "dizionario", "riferimento", "ratio"))
        riga("CPU s", d[0], r[0], "%.3f")
        riga("wall s", d[1], r[1], "%.3f")
        riga("words/s", parole / d[1], parole / r[1], "%.0f")
        if memoria:  # at smoke size the figures are all baseline
            riga("peak MiB", d[2] / 2**20, r[2] / 2**20, "%.1f")
            riga("bytes/entry", per_voce[0], per_voce[1], "%.1f")
        risultati[nome] = (d[0] / r[0], d[2] / r[2], per_voce[0], obiettivo_cpu, obiettivo_mem)
    return risultati


def scala(dizionario, ripetizioni, dimensioni):
    base = vuoto(dizionario, ripetizioni)
    file = {n: genera(n, n) for n in dimensioni}
    misure = {n: [] for n in dimensioni}
    for _ in range(ripetizioni):
        for n in dimensioni:
            misure[n].append(misura(dizionario, file[n], os.devnull))
    print("Scale: N pairs + N lookups, dizionario alone, medians of %d" % ripetizioni)
    print("  %12s %10s %10s %12s %12s %12s" % ("pairs", "CPU s", "wall s", "ns/word", "peak MiB", "bytes/entry"))
    for n in dimensioni:
        cpu, parete, picco = mediane(misure[n])
        print("  %12d %10.3f %10.3f %12.1f %12.1f %12.1f" % (
            n, cpu, parete, cpu * 1e9 / (3 * n), picco / 2**20, (picco - base) / n))


def main():
    argomenti = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argomenti.add_argument("--fumo", action="store_true")
    argomenti.add_argument("--ripetizioni", type=int, default=3)
    argomenti.add_argument("--senza-10m", action="store_true")
    a = argomenti.parse_args()
    dizionario, riferimento = costruisci()
    if a.fumo:
        carichi(dizionario, riferimento, CARICHI_FUMO, 1, memoria=False)
        return
    risultati = carichi(dizionario, riferimento, CARICHI, a.ripetizioni)
    scala(dizionario, a.ripetizioni, SCALA[:-1] if a.senza_10m else SCALA)
    print("Targets:")
    for nome, (cpu, mem, per_voce, obiettivo_cpu, obiettivo_mem) in risultati.items():
        print("  %s CPU ratio %.3f (at most %.1f): %s" % (nome, cpu, obiettivo_cpu, "ok" if cpu <= obiettivo_cpu else "MISSED"))
        if obiettivo_mem:
            print("  %s peak memory ratio %.3f (at most %.1f): %s" % (
                nome, mem, obiettivo_mem, "ok" if mem <= obiettivo_mem else "MISSED"))
            print("  %s bytes per entry %.1f (at most %d): %s" % (
                nome, per_voce, MASSIMO_BYTE_PER_VOCE, "ok" if per_voce <= MASSIMO_BYTE_PER_VOCE else "MISSED"))


if __name__ == "__main__":
    main()
