"""What the tests share: the texts the program must write, and a tally.

The texts are spelled out here again, not taken from the program, so that a
typo in the program's own texts makes the tests fail.
"""
import argparse
import difflib
import errno
import mmap
import os
import pty
import resource
import subprocess
import sys

SEPARATORE = b"---------------------\n"
CARICA = SEPARATORE + b"Carica il dizionario\n"
RICERCA = SEPARATORE + b"Ricerca nel dizionario\n"
PAROLA = b"Parola italiana (* = fine): "
TRADUZIONE = b"Traduzione: "
PRIMA = b"Parola da cercare (* = fine): "
ALTRA = b"Altra parola da cercare (* = fine): "
NON_TROVATO = b"Termine non trovato\n"

# The worked example: what the user types, one word a line, and what the
# program must write for it.
ESEMPIO_INGRESSO = b"casa\nhouse\ncane\ndog\ncasa\nhome\n*\ncane\ngatto\n*\n"
ESEMPIO_USCITA = (
    b"---------------------\n"
    b"Carica il dizionario\n"
    b"Parola italiana (* = fine): Traduzione: "
    b"Parola italiana (* = fine): Traduzione: "
    b"Parola italiana (* = fine): Traduzione: "
    b"Parola italiana (* = fine): "
    b"---------------------\n"
    b"Ricerca nel dizionario\n"
    b"Parola da cercare (* = fine): Traduzione: dog\n"
    b"Altra parola da cercare (* = fine): Termine non trovato\n"
    b"Altra parola da cercare (* = fine): "
)


# How the program under test is started, the emulator it runs under (none
# for a native build), and whether it is a Windows build, whose text streams
# end lines in CRLF and end input at a Ctrl-Z byte.  Set once by opzioni();
# never guessed from the output.
COMANDO = []
EMULATORE = []
WINDOWS = False


def opzioni(*altri):
    """Reads `[--windows] [--emulatore=CMD]... PROGRAM` and then the names in
    `altri` as optional arguments; returns them all."""
    global COMANDO, EMULATORE, WINDOWS
    p = argparse.ArgumentParser()
    p.add_argument("--windows", action="store_true",
                   help="a Windows build: CRLF line breaks, Ctrl-Z ends input")
    p.add_argument("--emulatore", action="append", default=[], metavar="CMD",
                   help="run the program through this command; one part each, repeated for its"
                        " arguments, written --emulatore=PART when the part begins with a dash")
    p.add_argument("programma")
    for nome in altri:
        p.add_argument(nome, nargs="?")
    a = p.parse_args()
    EMULATORE = a.emulatore
    COMANDO = EMULATORE + [a.programma]
    WINDOWS = a.windows
    return a


def sul_terminale(testo):
    """`testo` as the program writes it on this platform.  No word holds a
    line break or a carriage return, so every LF is a line break."""
    return testo.replace(b"\n", b"\r\n") if WINDOWS else testo


def carica(coppie):
    """Loading phase output for that many pairs, up to the last word prompt."""
    return CARICA + (PAROLA + TRADUZIONE) * coppie + PAROLA


def risposta(traduzione):
    """The answer line for a translation, or for a word not found (None)."""
    if traduzione is None:
        return NON_TROVATO
    return TRADUZIONE + traduzione + b"\n"


def ricerca(*traduzioni):
    """Lookup phase output: one answer per word looked up, then its prompt."""
    return RICERCA + PRIMA + b"".join(risposta(t) + ALTRA for t in traduzioni)


def primo_diverso(atteso, ottenuto):
    """Where two byte strings first differ; compared a block at a time, so
    that outputs of a hundred megabytes take no time."""
    fine = min(len(atteso), len(ottenuto))
    passo = 1 << 16
    for inizio in range(0, fine, passo):
        a, b = atteso[inizio:inizio + passo], ottenuto[inizio:inizio + passo]
        if a != b:
            return inizio + next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return fine


def differenza(atteso, ottenuto, righe=40):
    """Where two byte strings first differ, then a readable diff of their
    lines, cut short for huge outputs."""
    primo = primo_diverso(atteso, ottenuto)
    testa = "first difference at byte %d: %d bytes expected, %d written" % (primo, len(atteso), len(ottenuto))
    if max(len(atteso), len(ottenuto)) > 1 << 20:
        return "%s\n  expected %r\n  written  %r" % (testa, atteso[primo:primo + 60], ottenuto[primo:primo + 60])
    a = [repr(r) for r in atteso.splitlines(keepends=True)]
    b = [repr(r) for r in ottenuto.splitlines(keepends=True)]
    diff = list(difflib.unified_diff(a, b, "atteso", "ottenuto", lineterm="", n=2))
    if len(diff) > righe:
        diff = diff[:righe] + ["... (%d more lines)" % (len(diff) - righe)]
    return "\n".join([testa] + [r[:300] for r in diff])


def riga_di_errore(errori, ragione):
    """Problems with stderr, which must be one line naming the program and
    ending in the system's reason."""
    fine = sul_terminale(b"\n").decode()
    testo = errori.decode(errors="replace")
    if not (testo.startswith("dizionario: ") and testo.endswith(": %s%s" % (ragione, fine))
            and testo.count("\n") == 1):
        return ["stderr is not one line ending in %r: %r" % (ragione, testo[:300])]
    return []


def esito(r, atteso, stato=0, ragione=None):
    """Problems with a finished run `r` (returncode, stdout, stderr): the
    status must be `stato`; stdout exactly `atteso`, with this platform's line
    breaks (None: not looked at); stderr empty, or for a failure with the
    system's `ragione`, one line that names the program and ends in it."""
    problemi = []
    if r.returncode != stato:
        problemi.append("exit status %d, expected %d" % (r.returncode, stato))
    if ragione is None:
        if r.stderr:
            problemi.append("stderr: %r" % r.stderr[:300])
    else:
        problemi += riga_di_errore(r.stderr, ragione)
    if atteso is not None and r.stdout != sul_terminale(atteso):
        problemi.append("stdout differs: " + differenza(sul_terminale(atteso), r.stdout))
    return problemi


def confronta(ingresso, atteso, stato=0, attesa=60):
    """Runs the program on `ingresso`; what differs from a clean run that
    writes exactly `atteso` and ends with `stato`."""
    return esito(subprocess.run(COMANDO, input=ingresso, capture_output=True, timeout=attesa), atteso, stato)


RAGIONI = {}


def ragione(nome):
    """The C library's words for error `nome` (such as "ENOMEM"), as the
    program under test writes them: from tests/ragioni.cpp built beside it
    (DIZIONARIO_RAGIONI names it; CMake sets it), run as the program is; else
    the build machine's, which Python gives."""
    programma = os.environ.get("DIZIONARIO_RAGIONI")
    if not programma:
        return os.strerror(getattr(errno, nome))
    if not RAGIONI:
        righe = subprocess.run(EMULATORE + [programma], capture_output=True, check=True, timeout=60).stdout
        RAGIONI.update(riga.decode().split(" ", 1) for riga in righe.splitlines())
    return RAGIONI[nome]


# What some cases take from the system, which Linux gives and others may not:
# each answers why it is missing here, or None.  A case that needs it is
# skipped, saying so, rather than failing or passing without testing; but
# where every check is asked for (DIZIONARIO_PROVE_COMPLETE=1, as in CI), a
# missing one fails the test.

def richiesto(perche):
    """`perche`, the reason something is missing, or None; a missing thing
    ends the test as failed where every check is asked for."""
    if perche and os.environ.get("DIZIONARIO_PROVE_COMPLETE") == "1":
        print("FAIL: %s, and DIZIONARIO_PROVE_COMPLETE=1 asks for every check" % perche)
        sys.exit(1)
    return perche


def senza_disco_pieno():
    """/dev/full, whose every write fails with ENOSPC (macOS has none)."""
    try:
        piena = os.open("/dev/full", os.O_WRONLY)
        try:
            os.write(piena, b"x")
        finally:
            os.close(piena)
    except OSError as e:
        if e.errno == errno.ENOSPC:
            return None
        return richiesto("/dev/full cannot stand for a full disk here: %s" % (e.strerror or e))
    return richiesto("/dev/full took a write here")


def senza_limite_di_memoria(limite):
    """An address-space limit (RLIMIT_AS) that the system enforces, as macOS
    does not: a child under `limite` must fail to map twice as much."""
    pid = os.fork()
    if pid == 0:
        try:
            resource.setrlimit(resource.RLIMIT_AS, (limite, limite))
            mmap.mmap(-1, 2 * limite)
            os._exit(1)
        except (OSError, ValueError):
            os._exit(0)
        finally:
            os._exit(2)
    stato = os.waitpid(pid, 0)[1]
    if os.WIFEXITED(stato) and os.WEXITSTATUS(stato) == 0:
        return None
    return richiesto("the system does not enforce an address-space limit (RLIMIT_AS) of %d MiB" % (limite >> 20))


def senza_terminale():
    """A pseudo-terminal to run the program on."""
    try:
        madre, figlia = pty.openpty()
    except OSError as e:
        return richiesto("no pseudo-terminal can be opened here: %s" % (e.strerror or e))
    os.close(madre)
    os.close(figlia)
    return None


def saltata(nome):
    """Why the cases `nome` are not run, where the build's CI leg names them
    in DIZIONARIO_SALTATE (comma-separated): cases that cannot work on that
    build, such as a preloaded library in a static program.  None elsewhere."""
    if nome in os.environ.get("DIZIONARIO_SALTATE", "").split(","):
        return "named in DIZIONARIO_SALTATE, as cases this build cannot run"
    return None


SALTATA = 77  # CTest's SKIP_RETURN_CODE: the check did not run here


def salta(perche):
    """Ends a check that cannot run here, saying why."""
    print("SKIP: %s" % perche)
    sys.exit(SALTATA)


class Conteggio:
    """Counts cases and prints the closing line CTest's log shows."""

    def __init__(self):
        self.passati = 0
        self.falliti = 0

    def esito(self, nome, problemi):
        if problemi:
            self.falliti += 1
            print("FAIL: %s" % nome)
            for p in problemi:
                print("  " + p.replace("\n", "\n  "))
        else:
            self.passati += 1

    def chiudi(self):
        print("%d passed, %d failed" % (self.passati, self.falliti))
        sys.exit(1 if self.falliti or not self.passati else 0)
