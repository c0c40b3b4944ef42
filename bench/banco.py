#!/usr/bin/env python3
"""Benchmark: builds the program and the textbook yardstick with each C++
library at hand (libstdc++ with the default compiler; libc++ with clang 16
when it is installed), the static program for any Linux, against musl,
where Zig is installed, and the WASI program, run under node, where node and
clang 16's wasm32 libraries are; makes deterministic word lists, runs every program
with stdin and stdout on files, interleaved, and prints medians: CPU and wall
time, words per second, peak memory, bytes per entry, each also as a ratio to
the yardstick built the same way (the static program: to libstdc++'s
yardstick, and to libstdc++'s program; the WASI one: to libstdc++'s program); then a scale series of the program
alone.  The outputs must be the same bytes.

usage: python3 bench/banco.py [--fumo] [--ripetizioni N] [--senza-10m] [--confronta PROGRAM]
  --fumo                tiny sizes, one run, no scale series: a quick check for CI
  --confronta PROGRAM   also measure PROGRAM (an older build, say) in the same
                        interleaved runs, as the yardstick of the libstdc++ program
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

# name, pairs, lookups
CARICHI = [("W1", 300_000, 300_000), ("W2", 20_000, 1_000_000)]
CARICHI_FUMO = [("W1", 2_000, 2_000), ("W2", 200, 5_000)]
SCALA = [100_000, 1_000_000, 10_000_000]
MASSIMO_BYTE_PER_VOCE = 100

# name, compiler (None: the default), flags, targets as ratios to the
# yardstick built the same way: CPU by workload, and W1's peak memory (none
# on libc++, whose strings keep more text inside the yardstick's nodes)
LIBRERIE = [
    ("libstdc++", None, [], {"W1": 0.21, "W2": 0.1}, 0.8),
    ("libc++", "clang++-16", ["-stdlib=libc++"], {"W1": 0.21, "W2": 0.1}, None),
]


def disponibile(compilatore, opzioni):
    """Whether that compiler builds a C++17 program with that library."""
    if compilatore is None:
        return True
    if not shutil.which(compilatore):
        return False
    prova = subprocess.run([compilatore, "-std=c++17", *opzioni, "-x", "c++", "-", "-o", os.devnull],
                           input="#include <map>\nint main() {}\n", text=True,
                           capture_output=True)
    return prova.returncode == 0


def costruisci(nome, compilatore, opzioni):
    """The program and the yardstick built with that compiler and flags."""
    compilatore = compilatore or os.environ.get("CXX") or shutil.which("c++") or "g++"
    cartella = COSTRUZIONE / nome
    ambiente = dict(os.environ)
    for variabile in ("CXXFLAGS", "LDFLAGS"):
        ambiente[variabile] = " ".join([ambiente.get(variabile, ""), *opzioni]).strip()
    subprocess.run(["cmake", "-S", str(RADICE), "-B", str(cartella), "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", "-DCMAKE_CXX_COMPILER=" + compilatore],
                   check=True, stdout=subprocess.DEVNULL, env=ambiente)
    subprocess.run(["cmake", "--build", str(cartella)], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([compilatore, "-std=c++17", "-O3", *opzioni, "-o", str(cartella / "riferimento"),
                    str(RADICE / "bench" / "riferimento.cpp")], check=True)
    return cartella / "dizionario", cartella / "riferimento"


def zig():
    """Zig as the musl build finds it, or None."""
    percorso = os.environ.get("ZIG") or "/opt/zig-0.11.0/zig"
    return percorso if os.path.isfile(percorso) else None


def costruisci_statico():
    """The static x86-64 program against musl, built as its download is."""
    cartella = COSTRUZIONE / "musl"
    subprocess.run(["cmake", "-S", str(RADICE), "-B", str(cartella), "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", "-DCMAKE_TOOLCHAIN_FILE=" + str(RADICE / "cmake" / "zig-musl.cmake"),
                    "-DDIZIONARIO_TRIPLO=x86_64-linux-musl"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(cartella)], check=True, stdout=subprocess.DEVNULL)
    return cartella / "dizionario"


def costruisci_wasi():
    """The program for WASI, and a script that runs it under node; None
    where node or clang 16 with wasm32's libraries is missing."""
    if not shutil.which("node") or not disponibile("clang++-16", ["--target=wasm32-wasi", "-fno-exceptions"]):
        return None
    cartella = COSTRUZIONE / "wasi"
    subprocess.run(["cmake", "-S", str(RADICE), "-B", str(cartella), "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", "-DCMAKE_TOOLCHAIN_FILE=" + str(RADICE / "cmake" / "wasi.cmake")],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(cartella), "--target", "dizionario"], check=True,
                   stdout=subprocess.DEVNULL)
    script = cartella / "dizionario-node"
    script.write_text('#!/bin/sh\nexec node --no-warnings "%s" "%s"\n'
                      % (RADICE / "web" / "wasi.mjs", cartella / "dizionario.wasm"))
    script.chmod(0o755)
    return script


def costruisci_misura():
    compilatore = os.environ.get("CXX") or shutil.which("c++") or "g++"
    subprocess.run([compilatore, "-std=c++17", "-O2", "-o", str(COSTRUZIONE / "misura"),
                    str(RADICE / "bench" / "misura.cpp")], check=True)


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
    """CPU seconds, wall seconds and peak resident memory in bytes of one run
    (with a WASI program, node's too)."""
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


def carichi(gruppi, elenco, ripetizioni, memoria=True):
    """Measures each group's program and yardstick, (name, program, yardstick,
    yardstick's name), on every workload, all interleaved so that they see the
    same machine.  Returns {(group, workload): (CPU ratio, memory ratio,
    bytes per entry)}."""
    file = {nome: genera(c, r) for nome, c, r in elenco}
    # Each program once a round, however many groups it stands in.
    programmi = list(dict.fromkeys(p for _, *coppia, _ in gruppi for p in coppia))
    base = {p: vuoto(p, ripetizioni) for p in programmi}
    misure = {(p, nome): [] for p in programmi for nome, *_ in elenco}
    for giro in range(ripetizioni):
        for nome, *_ in elenco:
            for numero, programma in enumerate(programmi):
                uscita = DATI / ("%s.%d.out" % (nome, numero))
                misure[programma, nome].append(misura(programma, file[nome], uscita))
                primo = DATI / ("%s.0.out" % nome)
                if giro == 0 and not filecmp.cmp(primo, uscita, shallow=False):
                    sys.exit("%s: the outputs of %s and %s differ" % (nome, programmi[0], programma))
    risultati = {}
    for gruppo, dizionario, riferimento, nome_riferimento in gruppi:
        for nome, coppie, ricerche in elenco:
            parole = 2 * coppie + ricerche + 2
            d, r = (mediane(misure[p, nome]) for p in (dizionario, riferimento))
            per_voce = [(x[2] - base[p]) / coppie for x, p in zip((d, r), (dizionario, riferimento))]
            print("%s, %s: %d pairs + %d lookups, medians of %d (outputs identical)"
                  % (nome, gruppo, coppie, ricerche, ripetizioni))
            print("  %-14s %14s %14s %8s" % ("", "dizionario", nome_riferimento, "ratio"))
            riga("CPU s", d[0], r[0], "%.3f")
            riga("wall s", d[1], r[1], "%.3f")
            riga("words/s", parole / d[1], parole / r[1], "%.0f")
            if memoria:  # at smoke size the figures are all baseline
                riga("peak MiB", d[2] / 2**20, r[2] / 2**20, "%.1f")
                riga("bytes/entry", per_voce[0], per_voce[1], "%.1f")
            risultati[gruppo, nome] = (d[0] / r[0], d[2] / r[2], per_voce[0])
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
    argomenti.add_argument("--confronta", metavar="PROGRAM", type=Path)
    a = argomenti.parse_args()
    COSTRUZIONE.mkdir(exist_ok=True)
    costruisci_misura()
    gruppi, obiettivi = [], {}
    for nome, compilatore, opzioni, cpu, memoria in LIBRERIE:
        if not disponibile(compilatore, opzioni):
            print("%s: not measured, %s with %s is not installed" % (nome, compilatore, " ".join(opzioni)))
            continue
        gruppi.append((nome, *costruisci(nome, compilatore, opzioni), "riferimento"))
        obiettivi[nome] = (cpu, memoria)
    if a.confronta:
        gruppi.append(("libstdc++ against " + str(a.confronta), gruppi[0][1], a.confronta.resolve(), "confronto"))
    if zig():
        statico = costruisci_statico()
        gruppi.append(("musl, static", statico, gruppi[0][2], "riferimento"))
        gruppi.append(("musl, static, against libstdc++'s", statico, gruppi[0][1], "libstdc++"))
        obiettivi["musl, static"] = ({"W2": 0.1}, None)
        obiettivi["musl, static, against libstdc++'s"] = ({"W1": 1.3}, None)
    else:
        print("musl, static: not measured, Zig is not installed (/opt/zig-0.11.0/zig, or ZIG)")
    wasi = costruisci_wasi()
    if wasi:
        gruppi.append(("WASI under node, against libstdc++'s", wasi, gruppi[0][1], "libstdc++"))
        obiettivi["WASI under node, against libstdc++'s"] = ({"W1": 2.0, "W2": 2.0}, None)
    else:
        print("WASI: not measured, node or clang++-16 with wasm32's libraries is missing")
    if a.fumo:
        carichi(gruppi, CARICHI_FUMO, 1, memoria=False)
        return
    risultati = carichi(gruppi, CARICHI, a.ripetizioni)
    scala(gruppi[0][1], a.ripetizioni, SCALA[:-1] if a.senza_10m else SCALA)
    print("Targets:")
    for (gruppo, nome), (cpu, memoria, per_voce) in risultati.items():
        if gruppo not in obiettivi:
            continue
        obiettivo_cpu, obiettivo_memoria = obiettivi[gruppo]
        esito = lambda valore, limite: "ok" if valore <= limite else "MISSED"
        if nome not in obiettivo_cpu:
            continue
        print("  %s, %s: CPU ratio %.3f (at most %.2f): %s" % (
            nome, gruppo, cpu, obiettivo_cpu[nome], esito(cpu, obiettivo_cpu[nome])))
        if nome == "W1" and obiettivo_memoria:
            print("  %s, %s: peak memory ratio %.3f (at most %.1f): %s" % (
                nome, gruppo, memoria, obiettivo_memoria, esito(memoria, obiettivo_memoria)))
        if nome == "W1":
            print("  %s, %s: bytes per entry %.1f (at most %d): %s" % (
                nome, gruppo, per_voce, MASSIMO_BYTE_PER_VOCE, esito(per_voce, MASSIMO_BYTE_PER_VOCE)))


if __name__ == "__main__":
    main()
