#!/usr/bin/env python3
"""Mutation testing of src/CMapDizionario.cpp, or with --pagina of the
browser page's script, its parts in web/ (web/componi.py lists them), with
Python's standard library.

Makes mutants, each with one small change (a comparison, a logical
operator, a truth value, a negation, a number, a returned value, a
statement left out), outside comments, literals and preprocessor lines.
Each is built in one scratch copy of the project and the chosen CTest tests
run on it, one ctest a test, JOBS at a time; the first that fails stops the
others.  A failing or timed-out test kills the mutant; one that does not
build is not counted, nor one that builds to the same output (a change
the compiler sees through, or in code this build leaves out, such as the
Windows part in a Linux build).  A survivor is a fault the tests would
miss, or a change that cannot be seen from outside.

CMake configures the scratch build from the environment as usual, so a
toolchain in CMAKE_TOOLCHAIN_FILE mutates that build (say, the Windows one
under wine); --pagina configures the WASI build, which makes the page, and
runs the page's parts' unit tests, then its cases in Chromium.

usage: tools/mutanti.py [--pagina] [--funzione NAME]... [--prove TEST...] [--quanti N] [--seme S]
                        [--elenco] [--attesa SECONDS] [--lavori J]
e.g.   tools/mutanti.py --funzione Sostituisci --funzione Memorizza --prove dialoghi guasti
  the Windows part, against the console under wine, with build-windows's prefix:
       export WINEPREFIX=$PWD/build-windows/wine WINEDEBUG=-all,err+all
       CMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64.cmake tools/mutanti.py --funzione LeggiUnita \
           --funzione LeggiConsole --prove console --lavori 1
  the page's script (a function, or a method of a class, in any part), with
  the WASI build's packages and `npm ci` in tests/:
       tools/mutanti.py --pagina --quanti 60
       tools/mutanti.py --pagina --funzione avanza --funzione accorcia --elenco
--quanti samples that many mutants, --elenco lists them without running,
--prove picks the tests (by default the five behaviour drivers; with
--pagina, pagina-parti and pagina-chromium).  With --pagina, pagina-chromium stops at its first failing case
(DIZIONARIO_PRIMO_ERRORE=1) and runs with no address-space limit, which a
browser reserves by the terabyte.
"""
import argparse
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGETTO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Bersaglio:
    """What is mutated: its source, what the build makes of it, the tests
    run by default, the address space each ctest may take (None: no limit),
    so that a runaway mutant cannot take the machine, the toolchain file of
    its build, if any, and the time each test may take."""

    def __init__(self, sorgenti, prodotti, prove, memoria, toolchain=None, attesa=60):
        self.sorgenti, self.prodotti, self.prove = sorgenti, prodotti, prove
        self.memoria, self.toolchain, self.attesa = memoria, toolchain, attesa


PROGRAMMA = Bersaglio([os.path.join("src", "CMapDizionario.cpp")], ["dizionario", "dizionario.exe"],
                      ["dialoghi", "interattivo", "guasti", "differenziale", "ostili"], 4 << 30)
# A browser reserves far more address space than it uses: no limit there.
sys.path.insert(0, os.path.join(PROGETTO, "web"))
from componi import PARTI  # noqa: E402  (the page's parts, in the order they are joined)
PAGINA = Bersaglio([os.path.join("web", n) for n in PARTI], ["dizionario.html"], ["pagina-parti", "pagina-chromium"], None,
                   os.path.join("cmake", "wasi.cmake"), attesa=120)

CONFRONTI = {"<": ["<=", ">=", ">"], "<=": ["<", ">", ">="], ">": [">=", "<=", "<"],
             ">=": [">", "<", "<="], "==": ["!="], "!=": ["=="], "===": ["!=="], "!==": ["==="]}


def numeri(testo):
    valore = int(testo, 0)
    scrivi = hex if testo.lower().startswith("0x") else str
    return [scrivi(valore + 1), scrivi(valore - 1) if valore > 0 else "(-1)"]


# (pattern on a line whose comments and literals are blanked, what each match becomes)
def regole(nulla):
    """The rules, with `nulla` as the value a return is made to give."""
    return [
        (r"(?<=\s)(===|!==|<=|>=|==|!=|<|>)(?=\s)", lambda s: CONFRONTI[s]),
        (r"&&|\|\|", lambda s: ["||" if s == "&&" else "&&"]),
        (r"\btrue\b|\bfalse\b", lambda s: ["false" if s == "true" else "true"]),
        (r"!(?!=)", lambda s: [""]),
        (r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)(?![\w.])", numeri),
        (r"(?<=\breturn )(?!(?:true|false|0|\{\}|null);)[^;]+(?=;)", lambda s: [nulla]),
    ]


REGOLE = {".cpp": regole("{}"), ".js": regole("null")}


def mascherata(sorgente):
    """Each line with comments, string and character literals blanked out,
    each character replaced by a blank, so that columns stay."""
    righe, in_commento = [], False
    for riga in sorgente.split("\n"):
        c, i = list(riga), 0
        while i < len(riga):
            if in_commento:
                fine = riga.find("*/", i)
                stop = len(riga) if fine < 0 else fine + 2
                c[i:stop] = " " * (stop - i)
                in_commento, i = fine < 0, stop
            elif riga.startswith("//", i):
                c[i:] = " " * (len(riga) - i)
                break
            elif riga.startswith("/*", i):
                in_commento = True
            elif riga[i] in "\"'`":
                j = i + 1
                while j < len(riga) and riga[j] != riga[i]:
                    j += 2 if riga[j] == "\\" else 1
                c[i:j + 1] = " " * (min(j + 1, len(riga)) - i)
                i = j + 1
            else:
                i += 1
        righe.append("".join(c))
    return righe


def mutanti(sorgente, estensione=".cpp"):
    """(line, column, old text, new text) for every one-change mutant."""
    trovati = []
    for n, (riga, codice) in enumerate(zip(sorgente.split("\n"), mascherata(sorgente)), 1):
        if codice.lstrip().startswith("#"):
            continue
        for schema, sostituti in REGOLE[estensione]:
            for m in re.finditer(schema, codice):
                trovati += [(n, m.start(), riga[m.start():m.end()], nuovo)
                            for nuovo in sostituti(m.group()) if nuovo != m.group()]
        istruzione = codice.strip()
        # A whole one-line statement inside a function becomes the empty one.
        if (codice[:1].isspace() and istruzione.endswith(";") and not re.match(r"(return|break)\b", istruzione)
                and istruzione.count("(") == istruzione.count(")") and not set("{}") & set(istruzione)):
            trovati.append((n, len(codice) - len(codice.lstrip()), riga.strip(), ";"))
    return trovati


def righe_della_funzione(sorgente, nome):
    """The lines, first and last, of each definition of function `nome` (the
    platform part defines some twice): from its head at the start of a line
    to the brace that closes it there; in the page's parts, a method too,
    from its head one tab in to the brace there."""
    righe = sorgente.split("\n")
    teste = [(re.compile(r"^(\[\[\w+\]\] )?[A-Za-z].*\b%s\(" % re.escape(nome)), "}"),
             (re.compile(r"^\t(async |get |static )?(function\*? )?\*?%s\(.*\{$" % re.escape(nome)), "\t}")]
    intervalli = []
    for i, riga in enumerate(righe):
        for testa, chiusa in teste:
            if testa.match(riga) and not riga.rstrip().endswith(";"):
                fine = next(j for j in range(i, len(righe)) if righe[j] == chiusa)
                intervalli.append((i + 1, fine + 1))
    return intervalli


def applica(sorgente, mutante):
    n, colonna, vecchio, nuovo = mutante
    righe = sorgente.split("\n")
    assert righe[n - 1][colonna:colonna + len(vecchio)] == vecchio
    righe[n - 1] = righe[n - 1][:colonna] + nuovo + righe[n - 1][colonna + len(vecchio):]
    return "\n".join(righe)


def uccidi_rimasti(costruzione):
    """Ends every process still running a program of the scratch build, by
    its file or by its command line: a Windows program runs inside wine's
    loader, which names it only there."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            programma = os.readlink("/proc/%s/exe" % pid)
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                riga = f.read().decode(errors="replace")
            if programma.startswith(costruzione) or costruzione in riga:
                os.kill(int(pid), signal.SIGKILL)
        except OSError:
            pass


def limitata(memoria):
    """What limits a ctest's address space to `memoria`, or None."""
    return memoria and (lambda: resource.setrlimit(resource.RLIMIT_AS, (memoria, memoria)))


def esegui_prove(costruzione, prove, attesa, lavori, memoria):
    """One ctest a test, `lavori` at a time in the order given; the first
    failure stops the others.  The failed tests with CTest's reason, or [].
    Their temporary files go into the scratch build, so that what a test
    leaves running (a browser, which leaves the test's process group) is
    found there by its command line; a test that can stop at its first
    failing case does."""
    in_attesa, in_corso, fallite = list(prove), {}, []
    ambiente = dict(os.environ, TMPDIR=os.path.join(costruzione, "tmp"), DIZIONARIO_PRIMO_ERRORE="1")
    os.makedirs(ambiente["TMPDIR"], exist_ok=True)
    try:
        while (in_attesa or in_corso) and not fallite:
            while in_attesa and len(in_corso) < lavori:
                nome = in_attesa.pop(0)
                comando = ["ctest", "--test-dir", costruzione, "--timeout", str(attesa), "-R", "^%s$" % re.escape(nome)]
                in_corso[nome] = subprocess.Popen(comando, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                                  start_new_session=True, preexec_fn=limitata(memoria), env=ambiente)
            time.sleep(0.05)
            for nome, p in list(in_corso.items()):
                if p.poll() is None:
                    continue
                del in_corso[nome]
                with p.stdout:
                    motivo = re.search(r"\*\*\*(\w+)", p.stdout.read())
                if p.returncode != 0:
                    fallite.append("%s(%s)" % (nome, motivo.group(1) if motivo else p.returncode))
    finally:
        for p in in_corso.values():
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
            p.stdout.close()
        uccidi_rimasti(costruzione)
    return fallite


def costruisci(costruzione, bersaglio):
    """What the build makes of the source, its bytes, or None where it does
    not build."""
    if subprocess.run(["cmake", "--build", costruzione], capture_output=True).returncode != 0:
        return None
    for nome in bersaglio.prodotti:
        percorso = os.path.join(costruzione, nome)
        if os.path.isfile(percorso):
            with open(percorso, "rb") as f:
                return f.read()
    sys.exit("the build made none of %s in %s" % (", ".join(bersaglio.prodotti), costruzione))


def scelti(sorgenti, a):
    """The mutants asked for, (file, mutant), numbered as in the whole list
    of every file's."""
    tutti = list(enumerate(((f, m) for f, testo in sorgenti.items()
                            for m in mutanti(testo, os.path.splitext(f)[1])), 1))
    if a.funzione:
        intervalli = {f: [i for nome in a.funzione for i in righe_della_funzione(testo, nome)]
                      for f, testo in sorgenti.items()}
        for nome in a.funzione:
            if not any(righe_della_funzione(testo, nome) for testo in sorgenti.values()):
                sys.exit("no function %s in %s" % (nome, ", ".join(sorgenti)))
        tutti = [(i, (f, m)) for i, (f, m) in tutti
                 if any(prima <= m[0] <= ultima for prima, ultima in intervalli[f])]
    if a.quanti is not None and a.quanti < len(tutti):
        print("%d mutants of %d, chosen with seed %d" % (a.quanti, len(tutti), a.seme))
        tutti = sorted(random.Random(a.seme).sample(tutti, a.quanti))
    return tutti


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--pagina", action="store_true", help="mutate the page's script, and run the page's tests")
    p.add_argument("--funzione", action="append", default=[], metavar="NAME",
                   help="only the mutants inside this function; repeated for more")
    p.add_argument("--prove", nargs="+", metavar="TEST", help="the CTest tests to run")
    p.add_argument("--quanti", type=int, metavar="N", help="this many mutants, chosen at random")
    p.add_argument("--seme", type=int, default=1, metavar="S", help="the seed for --quanti")
    p.add_argument("--elenco", action="store_true", help="list the mutants and run nothing")
    p.add_argument("--attesa", type=int, metavar="SECONDS", help="the time each test may take")
    p.add_argument("--lavori", type=int, default=2, metavar="J", help="tests run at once")
    a = p.parse_args()
    bersaglio = PAGINA if a.pagina else PROGRAMMA
    prove, attesa = a.prove or bersaglio.prove, a.attesa or bersaglio.attesa

    sorgenti = {}
    for f in bersaglio.sorgenti:
        with open(os.path.join(PROGETTO, f), encoding="utf-8") as testo:
            sorgenti[f] = testo.read()
    elenco = scelti(sorgenti, a)
    if a.elenco:
        for i, (f, (n, colonna, vecchio, nuovo)) in elenco:
            print("#%d %s:%d:%d %r -> %r" % (i, f, n, colonna + 1, vecchio, nuovo))
        return
    lavoro = tempfile.mkdtemp(prefix="mutanti-")
    try:
        copia, costruzione = os.path.join(lavoro, "progetto"), os.path.join(lavoro, "build")
        shutil.copytree(PROGETTO, copia, ignore=lambda d, nomi: [
            x for x in nomi if d == PROGETTO and (x == ".git" or x.startswith("build"))])
        toolchain = ["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(copia, bersaglio.toolchain)] if bersaglio.toolchain else []
        subprocess.run(["cmake", "-S", copia, "-B", costruzione] + toolchain, check=True, capture_output=True)
        originale = costruisci(costruzione, bersaglio)
        if originale is None or esegui_prove(costruzione, prove, attesa, a.lavori, bersaglio.memoria):
            sys.exit("the source as it is does not build or does not pass the tests")
        uccisi = contati = 0
        inizio = time.monotonic()
        for i, (f, mutante) in elenco:
            t = time.monotonic()
            with open(os.path.join(copia, f), "w", encoding="utf-8") as uscita:
                uscita.write(applica(sorgenti[f], mutante))
            programma = costruisci(costruzione, bersaglio)
            if programma is None:
                esito, da = "NOCOMPILE", ""
            elif programma == originale:
                esito, da = "SAMECODE", ""
            else:
                fallite = esegui_prove(costruzione, prove, attesa, a.lavori, bersaglio.memoria)
                esito, da = ("KILLED", " ".join(fallite)) if fallite else ("SURVIVED", "")
                contati += 1
                uccisi += bool(fallite)
            # The next mutant may be of another file: this one is put back,
            # after its tests, which may read it.
            with open(os.path.join(copia, f), "w", encoding="utf-8") as uscita:
                uscita.write(sorgenti[f])
            n, colonna, vecchio, nuovo = mutante
            print("#%d %s:%d:%d %r -> %r %s %s (%.1fs)" % (i, f, n, colonna + 1, vecchio, nuovo, esito, da,
                                                           time.monotonic() - t), flush=True)
        print("killed %d of %d (%.1f%%) in %.0fs" % (uccisi, contati, 100.0 * uccisi / contati if contati else 0.0,
                                                    time.monotonic() - inizio))
    finally:
        shutil.rmtree(lavoro, ignore_errors=True)


if __name__ == "__main__":
    main()
