#!/usr/bin/env python3
"""HACKING.md holds true: every block of its Recipes runs as it stands, in
the build it names (`build`, or `build-wasi` with --wasi), from a folder that
is the project's with that build in it; its table of CI legs is the list
`.ci/run` runs; every case its table of promises (tests/promesse.md) names
is in its driver;
its table of variables names every DIZIONARIO_* variable the project has.
And DIZIONARIO_CASI picks one case in each driver, where a pattern that
finds none fails the driver, naming it.

usage: tests/guida.py [--wasi] SOURCE_DIR BUILD_DIR
e.g., from the project's folder, after the build:
       python3 tests/guida.py . build
       DIZIONARIO_CASI='^ricetta: ' python3 tests/guida.py . build
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.  The commands it runs get no
DIZIONARIO_CASI but their own, and no DIZIONARIO_PROVE_COMPLETE.
"""
import argparse
import glob
import os
import re
import subprocess
import tempfile

from comune import Conteggio, coda
from leggimi import comandi_di_avvio

# A case of each driver that needs no tool beyond CMake, picked by its
# name alone, and the driver's arguments.
UN_CASO = [
    ("dialoghi", "^Caricamento: fine subito$", ["{programma}"]),
    ("interattivo", "^pipe: coppia su una riga$", ["{programma}"]),
    ("guasti", "^argomenti ignorati: -$", ["{programma}"]),
    ("differenziale", "^sessione 7$", ["{programma}", "1", "7"]),
    ("ostili", "^nessun a capo$", ["{programma}"]),
    ("installazione", "^installazione in DESTDIR$", ["cmake", "{costruzione}"]),
]
# Every driver of named cases, with arguments that let it start: given a
# pattern that finds nothing, each must fail before it runs anything.
NESSUN_CASO = [
    ("dialoghi", ["{programma}"]),
    ("interattivo", ["{programma}"]),
    ("guasti", ["{programma}"]),
    ("differenziale", ["{programma}"]),
    ("ostili", ["{programma}"]),
    ("rlwrap", ["{programma}"]),
    ("installazione", ["--manuale", "{costruzione}/dizionario.1"]),
    ("pacchetti", ["deb", "cmake", "cpack", "{sorgente}", "{costruzione}", "0", "c++"]),
    ("sorgenti", ["cmake", "{sorgente}", "{costruzione}", "0"]),
    ("lettore", ["chromium", "{costruzione}/dizionario.html"]),
]
NESSUNO = "nessun caso si chiama così"


def sezione(testo, titolo):
    """The text of the section `## titolo`, up to the next one."""
    m = re.search(r"^## %s\n(.*?)(?=^## |\Z)" % re.escape(titolo), testo, re.M | re.S)
    return m.group(1) if m else ""


def blocchi(testo):
    """The `sh` blocks of a text: the first words of the paragraph before
    each, up to a colon or a full stop, and its commands."""
    trovati = []
    for m in re.finditer(r"^```sh\n(.*?)^```$", testo, re.M | re.S):
        paragrafo = testo[:m.start()].rstrip("\n").rpartition("\n\n")[2]
        trovati.append((re.split(r"[:.(]", " ".join(paragrafo.split()))[0].strip(), m.group(1)))
    return trovati


def righe_di_tabella(testo):
    """The rows of the Markdown tables in `testo`, as lists of cells."""
    righe = []
    for riga in testo.splitlines():
        if riga.startswith("| ") and not riga.startswith("| ---"):
            celle = re.split(r"(?<!\\) \| ", riga.strip()[2:-2])
            righe.append([c.strip() for c in celle])
    return righe


def ambiente():
    """This environment as a reader's shell has it: without a pick of cases
    meant for this driver, and without every check asked for, so that what
    a command needs and a reader lacks (a preloaded library CTest built)
    is skipped, as it is for the reader."""
    return {k: v for k, v in os.environ.items() if k not in ("DIZIONARIO_CASI", "DIZIONARIO_PROVE_COMPLETE")}


def progetto_con(sorgente, costruzione, nome, cartella):
    """A folder that is the project, its entries linked, with the build
    under test as `nome`."""
    radice = os.path.join(cartella, "progetto")
    os.mkdir(radice)
    for voce in os.listdir(sorgente):
        if not voce.startswith("build"):
            os.symlink(os.path.join(os.path.abspath(sorgente), voce), os.path.join(radice, voce))
    os.symlink(os.path.abspath(costruzione), os.path.join(radice, nome))
    return radice


def ricetta(comandi, radice):
    """Problems with one block run with bash, as a reader pastes it."""
    r = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", comandi], cwd=radice, env=ambiente(),
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=900)
    if r.returncode != 0:
        return ["status %d:\n%s" % (r.returncode, coda(r))]
    chiusure = re.findall(r"^(\d+) passed, (\d+) failed", r.stdout, re.M)
    if "DIZIONARIO_CASI" in comandi and not comandi.lstrip().startswith("!") and (
            not chiusure or int(chiusure[-1][1]) or not int(chiusure[-1][0])):
        return ["the picked case did not run and pass:\n" + coda(r)]
    return []


def gambe(sorgente, guida):
    """Problems with the guide's table of legs against .ci/run's GAMBE."""
    with open(os.path.join(sorgente, ".ci", "run"), encoding="utf-8") as f:
        elenco = re.search(r"^GAMBE=\(\n(.*?)^\)", f.read(), re.M | re.S)
    if not elenco:
        return [".ci/run has no GAMBE=( ... ) list"]
    attese = [[c.strip() for c in r.split("|")] for r in re.findall(r'^\s*"([^"]*)"', elenco.group(1), re.M)]
    attese = [(nome, "`%s`" % nome, dimostra, "`sudo bash .ci/run %s`" % nome) for nome, _, dimostra in attese]
    tabella = [r for r in righe_di_tabella(sezione(guida, "CI")) if r[0] != "leg"]
    viste = [(r[0].strip("`"), r[0], r[1], r[3]) for r in tabella if len(r) == 4]
    if viste == attese:
        return []
    return ["HACKING.md's legs: %s\n.ci/run's:        %s" % ([v[1:] for v in viste], [a[1:] for a in attese])]


def promesse(sorgente, guida):
    """Problems with the cases the table of promises, tests/promesse.md,
    names: each piece of a name, between its "..." and its ": ", must stand
    in its driver; and the guide must link to the table."""
    problemi = [] if "(tests/promesse.md)" in guida else ["HACKING.md does not link to tests/promesse.md"]
    with open(os.path.join(sorgente, "tests", "promesse.md"), encoding="utf-8") as f:
        tabella = f.read()
    for riga in righe_di_tabella(tabella):
        for driver, nomi in re.findall(r"`([\w-]+\*?)`: ((?:[^`;]|`[^`]*`(?!:))*)", riga[-1]):
            # The page's cases stand in tests/pagina/, a file a subject, and
            # the check of requests in its runner.
            file = "pagina{,/*}.mjs" if driver.startswith("pagina-") else driver + ".py"
            percorsi = sorted(glob.glob(os.path.join(sorgente, "tests", "pagina.mjs")) +
                              glob.glob(os.path.join(sorgente, "tests", "pagina", "*.mjs"))) \
                if driver.startswith("pagina-") else glob.glob(os.path.join(sorgente, "tests", file))
            if not percorsi:
                problemi.append("no driver tests/%s for %s" % (file, driver))
                continue
            testo = ""
            for percorso in percorsi:
                with open(percorso, encoding="utf-8") as f:
                    testo += f.read()
            for nome in re.findall(r'"([^"]+)"', nomi):
                pezzi = [p.strip().rstrip(":").strip() for p in re.split(r"\.\.\.|: ", nome)]
                mancanti = [p for p in pezzi if p and p not in testo]
                if mancanti:
                    problemi.append('%s: "%s": %s not in tests/%s' % (driver, nome, mancanti, file))
    return problemi


def inizio(sorgente, guida):
    """Problems unless the guide starts from the README's test command."""
    comandi = re.findall(r"^```text\n(.*?)^```$", sezione(guida, "Start"), re.M | re.S)
    prova = comandi_di_avvio(sorgente)[1]
    if [c.strip() for c in comandi[:1]] != [prova]:
        return ["HACKING.md starts from %r, the README's test command is %r" % (comandi[:1], prova)]
    return []


def variabili(sorgente, guida):
    """Problems unless the guide's table of variables names every
    DIZIONARIO_* variable that a file of the project reads or sets."""
    tabella = " ".join(r[0] for r in righe_di_tabella(sezione(guida, "Variables and skips")))
    trovate = set()
    for radice, cartelle, file in os.walk(sorgente):
        cartelle[:] = [c for c in cartelle if not c.startswith(("build", ".git", "node_modules", "__pycache__"))]
        for nome in file:
            if nome.endswith((".md", ".json")):
                continue
            with open(os.path.join(radice, nome), encoding="utf-8", errors="replace") as f:
                trovate.update(re.findall(r"\bDIZIONARIO_[A-Z_]*[A-Z]\b", f.read()))
    return ["%s is not in HACKING.md's table of variables" % v for v in sorted(trovate)
            if "`%s`" % v not in tabella]


def un_caso(comando, modello):
    r = subprocess.run(comando,
                       env=dict(ambiente(), DIZIONARIO_CASI=modello), capture_output=True, text=True,
                       timeout=300)
    if r.returncode != 0 or not re.search(r"^1 passed, 0 failed$", r.stdout, re.M):
        return ["DIZIONARIO_CASI=%s: status %d, not one case passed:\n%s" % (modello, r.returncode, coda(r))]
    return []


def nessun_caso(comando, driver):
    r = subprocess.run(comando, env=dict(ambiente(), DIZIONARIO_CASI=NESSUNO), capture_output=True, text=True,
                       timeout=300)
    atteso = "FAIL: %s: DIZIONARIO_CASI=%s names no case here" % (driver, NESSUNO)
    if r.returncode != 1 or atteso not in r.stdout:
        return ["status %d, and not the line %r:\n%s" % (r.returncode, atteso, coda(r))]
    return []


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--wasi", action="store_true", help="run the recipes of the WASI build, in build-wasi")
    p.add_argument("sorgente")
    p.add_argument("costruzione")
    a = p.parse_args()
    with open(os.path.join(a.sorgente, "HACKING.md"), encoding="utf-8") as f:
        guida = f.read()
    conteggio = Conteggio()
    nome_costruzione = "build-wasi" if a.wasi else "build"
    with tempfile.TemporaryDirectory() as cartella:
        radice = progetto_con(a.sorgente, a.costruzione, nome_costruzione, cartella)
        for prima, comandi in blocchi(sezione(guida, "Recipes")):
            if ("build-wasi" in comandi) == a.wasi:
                conteggio.esito("ricetta: %s" % prima, lambda: ricetta(comandi, radice))
    tests = os.path.join(a.sorgente, "tests")
    if a.wasi:
        conteggio.esito("DIZIONARIO_CASI che non trova niente: pagina.mjs fallisce e lo dice", lambda: nessun_caso(
            ["python3", os.path.join(tests, "pagina.py"), "chromium", os.path.join(a.costruzione, "dizionario.html")],
            "pagina.mjs"))
        conteggio.esito("DIZIONARIO_CASI che non trova niente: controlli.py fallisce e lo dice", lambda: nessun_caso(
            ["python3", os.path.join(tests, "controlli.py"), os.path.join(a.costruzione, "dizionario.html")],
            "controlli.py"))
        conteggio.chiudi()
    conteggio.esito("l'inizio: il comando di prova del README", lambda: inizio(a.sorgente, guida))
    conteggio.esito("le gambe di CI: la tabella della guida e' GAMBE di .ci/run", lambda: gambe(a.sorgente, guida))
    conteggio.esito("la tabella delle promesse: ogni caso che nomina c'e'", lambda: promesse(a.sorgente, guida))
    conteggio.esito("la tabella delle variabili: tutte le DIZIONARIO_*", lambda: variabili(a.sorgente, guida))
    valori = {"programma": os.path.join(a.costruzione, "dizionario"), "costruzione": a.costruzione,
              "sorgente": a.sorgente}
    for driver, modello, argomenti in UN_CASO:
        comando = ["python3", os.path.join(tests, driver + ".py")] + [x.format(**valori) for x in argomenti]
        conteggio.esito("DIZIONARIO_CASI sceglie un caso: %s" % driver, lambda: un_caso(comando, modello))
    for driver, argomenti in NESSUN_CASO:
        comando = ["python3", os.path.join(tests, driver + ".py")] + [x.format(**valori) for x in argomenti]
        conteggio.esito("DIZIONARIO_CASI che non trova niente: %s fallisce e lo dice" % driver,
                        lambda: nessun_caso(comando, driver + ".py"))
    conteggio.chiudi()


if __name__ == "__main__":
    main()
