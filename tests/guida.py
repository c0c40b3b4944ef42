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
    ("leggimi", ["{sorgente}"]),
    ("console", ["--windows", "{programma}"]),
]
NESSUNO = "nessun caso si chiama così"
NON_UN_MODELLO = "(+1)"
# A case picked that this build would run, left out by DIZIONARIO_SALTATE.
SALTATI = [
    ("guasti", "^standard output chiuso$", "standard output chiuso"),
    ("interattivo", "^pipe, con interruzioni: coppia su una riga$", "con interruzioni"),
]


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


def con(comando, **variabili):
    """`comando` run in the reader's environment with `variabili`."""
    return subprocess.run(comando, env=dict(ambiente(), **variabili), capture_output=True, text=True, timeout=300)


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
    if "DIZIONARIO_ELENCA=1" in comandi:
        return [] if r.stdout.strip() else ["nothing listed:\n" + coda(r)]
    chiusure = re.findall(r"^(\d+) passed, (\d+) failed", r.stdout, re.M)
    if "DIZIONARIO_CASI" in comandi and not comandi.lstrip().startswith("!") and (
            not chiusure or int(chiusure[-1][1]) or not int(chiusure[-1][0])):
        return ["the picked case did not run and pass:\n" + coda(r)]
    return []


def gambe_di_ci(sorgente):
    """.ci/run's GAMBE: (name, needs, what it proves) for each leg."""
    with open(os.path.join(sorgente, ".ci", "run"), encoding="utf-8") as f:
        elenco = re.search(r"^GAMBE=\(\n(.*?)^\)", f.read(), re.M | re.S)
    if not elenco:
        return []
    return [[c.strip() for c in r.split("|")] for r in re.findall(r'^\s*"([^"]*)"', elenco.group(1), re.M)]


def gambe(sorgente, guida):
    """Problems with the guide's table of legs against .ci/run's GAMBE."""
    attese = gambe_di_ci(sorgente)
    if not attese:
        return [".ci/run has no GAMBE=( ... ) list"]
    attese = [(nome, "`%s`" % nome, dimostra, "`sudo bash .ci/run %s`" % nome) for nome, _, dimostra in attese]
    tabella = [r for r in righe_di_tabella(sezione(guida, "CI")) if r[0] != "leg"]
    viste = [(r[0].strip("`"), r[0], r[1], r[3]) for r in tabella if len(r) == 4]
    if viste == attese:
        return []
    return ["HACKING.md's legs: %s\n.ci/run's:        %s" % ([v[1:] for v in viste], [a[1:] for a in attese])]


# The README's platforms, by their first two cells, and the legs of .ci/run
# that build and test each; the legs that test no platform of their own.
PIATTAFORME = {
    ("Linux x86-64 (Debian 12)", "g++ 12, libstdc++"): ["leggimi"],
    ("Linux x86-64", "clang++ 14, libstdc++"): ["clang", "sanitizzatori"],
    ("Linux x86-64", "clang++ 16, libc++ 16"): ["libcxx"],
    ("Linux arm64, armhf, s390x", "Debian's g++ 12 cross compilers"): ["incrociato"],
    ("Linux x86-64 and arm64, any distribution", "Zig 0.11, musl, static"): ["musl"],
    ("Windows x86-64", "mingw-w64 g++ 12"): ["windows"],
    ("macOS 11 and later, x86-64 and arm64", "Zig 0.11's clang and libc++"): ["macos"],
    ("WASI", "clang 16, wasi-libc, libc++ 16"): ["wasi"],
    ("browsers", "the WASI program with binaryen's asyncify"): ["wasi"],
}
SENZA_PIATTAFORMA = {"senza_python", "fumo", "nuovo"}


def piattaforme(sorgente):
    """Problems with the README's table of platforms: each row is tested by
    legs that .ci/run has, and each leg of a platform has its row."""
    with open(os.path.join(sorgente, "README.md"), encoding="utf-8") as f:
        righe = [tuple(r[:2]) for r in righe_di_tabella(sezione(f.read(), "Platforms")) if r[0] != "platform"]
    legs = {g[0] for g in gambe_di_ci(sorgente)}
    problemi = ["README's platform %s: no leg of .ci/run is known to test it" % (r,)
                for r in righe if r not in PIATTAFORME]
    problemi += ["README's platform %s: tested by %s, which .ci/run does not run" % (r, g)
                 for r in righe for g in PIATTAFORME.get(r, []) if g not in legs]
    provate = {g for r in righe for g in PIATTAFORME.get(r, [])}
    problemi += ["the leg %s tests no platform of README's table" % g
                 for g in sorted(legs - provate - SENZA_PIATTAFORMA)]
    return problemi


# How to start each driver that the table of promises names, to list its
# cases (DIZIONARIO_ELENCA=1): its script and arguments, one list each.
ELENCHI = {
    "dialoghi": [("dialoghi", ["{programma}"])],
    "interattivo": [("interattivo", ["{programma}"])],
    "guasti": [("guasti", ["{programma}"]), ("guasti", ["{programma}", "--memoria-propria"])],
    "ostili": [("ostili", ["{programma}"])],
    "differenziale": [("differenziale", ["{programma}"])],
    "console": [("console", ["--windows", "{programma}"])],
    "rlwrap": [("rlwrap", ["{programma}"])],
    "leggimi": [("leggimi", ["{sorgente}"])],
    "installazione": [("installazione", ["--manuale", "{costruzione}/dizionario.1"]),
                      ("installazione", ["cmake", "{costruzione}"])],
    "lettore": [("lettore", ["chromium", "{costruzione}/dizionario.html"])],
    "pagina-*": [("pagina", ["chromium", "{costruzione}/dizionario.html"])],
}
ELENCHI["pagina-webkit"] = ELENCHI["pagina-*"]


def elenco(driver, valori):
    """The names of `driver`'s cases, as it lists them; or the reason it
    could not list them."""
    nomi = []
    for script, argomenti in ELENCHI[driver]:
        comando = ["python3", os.path.join(valori["sorgente"], "tests", script + ".py")] + [
            a.format(**valori) for a in argomenti]
        r = con(comando, DIZIONARIO_ELENCA="1")
        if r.returncode != 0 or not r.stdout.strip():
            return None, "%s: status %d, no list:\n%s" % (" ".join(comando), r.returncode, coda(r))
        nomi += r.stdout.splitlines()
    return nomi, None


def nomi_promessi(tabella):
    """(driver, name) for each case the table of promises names; a name's
    "..." stands for any text."""
    for riga in righe_di_tabella(tabella):
        for driver, nomi in re.findall(r"`([\w-]+\*?)`: ((?:[^`;]|`[^`]*`(?!:))*)", riga[-1]):
            for nome in re.findall(r'"([^"]+)"', nomi):
                yield driver, nome


def promesse(sorgente, guida, valori, pagina):
    """Problems with the cases the table of promises, tests/promesse.md,
    names: each must be among those its driver lists, the page's
    (`pagina`) or the others; and the guide must link to the table."""
    problemi = [] if "(tests/promesse.md)" in guida else ["HACKING.md does not link to tests/promesse.md"]
    with open(os.path.join(sorgente, "tests", "promesse.md"), encoding="utf-8") as f:
        tabella = f.read()
    elenchi = {}
    for driver, nome in nomi_promessi(tabella):
        if driver not in ELENCHI:
            problemi.append('%s: "%s": no driver of that name lists its cases' % (driver, nome))
            continue
        if driver.startswith("pagina") != pagina:
            continue
        if driver not in elenchi:
            elenchi[driver] = elenco(driver, valori)
        nomi, errore = elenchi[driver]
        if errore:
            problemi.append(errore)
            elenchi[driver] = ([], None)
            continue
        modello = re.compile(".*".join(re.escape(p.strip()) for p in nome.split("...")))
        if not any(modello.search(n) for n in nomi):
            problemi.append('%s: "%s" is none of the cases it lists' % (driver, nome))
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
    DIZIONARIO_* variable that a file of the project reads or sets, and
    no other."""
    tabella = " ".join(r[0] for r in righe_di_tabella(sezione(guida, "Variables and skips")))
    trovate = set()
    for radice, cartelle, file in os.walk(sorgente):
        cartelle[:] = [c for c in cartelle if not c.startswith(("build", ".git", "node_modules", "__pycache__"))]
        for nome in file:
            if nome.endswith((".md", ".json")):
                continue
            with open(os.path.join(radice, nome), encoding="utf-8", errors="replace") as f:
                trovate.update(re.findall(r"\bDIZIONARIO_[A-Z_]*[A-Z]\b", f.read()))
    nominate = set(re.findall(r"`(DIZIONARIO_[A-Z_]*[A-Z])`", tabella))
    return ["%s is not in HACKING.md's table of variables" % v for v in sorted(trovate - nominate)] + [
        "HACKING.md's table of variables names %s, which no file reads or sets" % v for v in sorted(nominate - trovate)]


def un_caso(comando, modello):
    r = con(comando, DIZIONARIO_CASI=modello)
    if r.returncode != 0 or not re.search(r"^1 passed, 0 failed$", r.stdout, re.M):
        return ["DIZIONARIO_CASI=%s: status %d, not one case passed:\n%s" % (modello, r.returncode, coda(r))]
    return []


def nessun_caso(comando, driver):
    r = con(comando, DIZIONARIO_CASI=NESSUNO)
    atteso = "FAIL: %s: DIZIONARIO_CASI=%s names no case here" % (driver, NESSUNO)
    if r.returncode != 1 or atteso not in r.stdout:
        return ["status %d, and not the line %r:\n%s" % (r.returncode, atteso, coda(r))]
    return []


def non_un_modello(comando, driver):
    """A pattern that is no regular expression: one line, status 2."""
    r = con(comando, DIZIONARIO_CASI=NON_UN_MODELLO)
    atteso = "%s: DIZIONARIO_CASI=%s is not a regular expression: " % (driver, NON_UN_MODELLO)
    if r.returncode != 2 or len((r.stdout + r.stderr).splitlines()) != 1 or not r.stdout.startswith(atteso):
        return ["status %d, not 2 and one line %r...:\n%s" % (r.returncode, atteso, coda(r))]
    return []


def elencati(comando, nome):
    """The driver lists its cases, `nome` among them, running none."""
    r = con(comando, DIZIONARIO_ELENCA="1")
    if r.returncode != 0 or nome not in r.stdout.splitlines() or "passed" in r.stdout:
        return ["status %d, and %r not listed alone:\n%s" % (r.returncode, nome, coda(r))]
    return []


def saltato(comando, modello, saltate):
    """A case picked that this build skips (DIZIONARIO_SALTATE) is a skip,
    77, with its SKIP: line."""
    r = con(comando, DIZIONARIO_CASI=modello, DIZIONARIO_SALTATE=saltate)
    if r.returncode != 77 or not re.search(r"^SKIP: .*named in DIZIONARIO_SALTATE", r.stdout, re.M):
        return ["DIZIONARIO_CASI=%s, DIZIONARIO_SALTATE=%s: status %d, not 77 with a SKIP: line:\n%s"
                % (modello, saltate, r.returncode, coda(r))]
    return []


def solo_installa(sorgente):
    """`.ci/run --installa LEG` installs what the leg needs and runs
    nothing: a leg that needs nothing, by an account that installs nothing."""
    r = subprocess.run(["bash", os.path.join(sorgente, ".ci", "run"), "--installa", "senza_python"], env=ambiente(),
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    if r.returncode != 0 or r.stdout.strip() != "== installed what senza_python needs":
        return [".ci/run --installa senza_python: status %d:\n%s" % (r.returncode, coda(r))]
    return []


def wasi(conteggio, tests, costruzione):
    """The page's and its checks' drivers, as the others'."""
    pagina = os.path.join(costruzione, "dizionario.html")
    for driver, comando in [("pagina.mjs", ["python3", os.path.join(tests, "pagina.py"), "chromium", pagina]),
                            ("controlli.py", ["python3", os.path.join(tests, "controlli.py"), pagina])]:
        conteggio.esito("DIZIONARIO_CASI che non trova niente: %s fallisce e lo dice" % driver,
                        lambda: nessun_caso(comando, driver))
        conteggio.esito("DIZIONARIO_CASI che non e' un'espressione regolare: %s lo dice in una riga" % driver,
                        lambda: non_un_modello(comando, driver))
    comando = ["python3", os.path.join(tests, "pagina.py"), "chromium", pagina]
    conteggio.esito("DIZIONARIO_ELENCA elenca i casi: pagina.mjs",
                    lambda: elencati(comando, "la sessione del README: nessuna richiesta in rete"))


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
    valori = {"programma": os.path.join(a.costruzione, "dizionario"), "costruzione": a.costruzione,
              "sorgente": a.sorgente}
    if a.wasi:
        wasi(conteggio, tests, a.costruzione)
        conteggio.esito("la tabella delle promesse: ogni caso della pagina c'e'",
                        lambda: promesse(a.sorgente, guida, valori, True))
        conteggio.chiudi()
    conteggio.esito("l'inizio: il comando di prova del README", lambda: inizio(a.sorgente, guida))
    conteggio.esito("le gambe di CI: la tabella della guida e' GAMBE di .ci/run", lambda: gambe(a.sorgente, guida))
    conteggio.esito("le piattaforme del README: ciascuna provata da gambe di CI", lambda: piattaforme(a.sorgente))
    conteggio.esito(".ci/run --installa installa e non esegue niente", lambda: solo_installa(a.sorgente))
    conteggio.esito("la tabella delle promesse: ogni caso che nomina c'e'",
                    lambda: promesse(a.sorgente, guida, valori, False))
    conteggio.esito("la tabella delle variabili: tutte le DIZIONARIO_*", lambda: variabili(a.sorgente, guida))
    for driver, modello, argomenti in UN_CASO:
        comando = ["python3", os.path.join(tests, driver + ".py")] + [x.format(**valori) for x in argomenti]
        conteggio.esito("DIZIONARIO_CASI sceglie un caso: %s" % driver, lambda: un_caso(comando, modello))
        conteggio.esito("DIZIONARIO_ELENCA elenca i casi: %s" % driver,
                        lambda: elencati(comando, modello.strip("^$")))
    for driver, argomenti in NESSUN_CASO:
        comando = ["python3", os.path.join(tests, driver + ".py")] + [x.format(**valori) for x in argomenti]
        conteggio.esito("DIZIONARIO_CASI che non trova niente: %s fallisce e lo dice" % driver,
                        lambda: nessun_caso(comando, driver + ".py"))
        conteggio.esito("DIZIONARIO_CASI che non e' un'espressione regolare: %s lo dice in una riga" % driver,
                        lambda: non_un_modello(comando, driver + ".py"))
    for driver, modello, saltate in SALTATI:
        comando = ["python3", os.path.join(tests, driver + ".py"), valori["programma"]]
        conteggio.esito("un caso scelto che qui si salta: %s esce con 77" % driver,
                        lambda: saltato(comando, modello, saltate))
    conteggio.chiudi()


if __name__ == "__main__":
    main()
