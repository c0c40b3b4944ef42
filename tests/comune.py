"""What the tests share: the texts the program must write, and a tally.

The texts are spelled out here again, not taken from the program, so that a
typo in the program's own texts makes the tests fail.

A skip or a failure: with DIZIONARIO_PROVE_COMPLETE=1, what a machine may
lack and another has fails: Python, a tool (strumenti.py), the npm
packages, a system feature (`richiesto`: /dev/full, an enforced memory
limit, a pseudo-terminal, a preload that takes hold).  What a build or an
engine cannot do stays a skip on every machine: the cases in
DIZIONARIO_SALTATE, those a Windows, emulated, sanitized or 64-bit build
cannot run (`impedimento` in guasti.py, interattivo.py), and the page's and
Orca's cases an engine cannot take (WebKitGTK's WebDriver prints no PDF;
Orca 43 reads no live region in WebKitGTK).
"""
import argparse
import contextlib
import difflib
import errno
import mmap
import os
import pty
import re
import resource
import subprocess
import sys
import tempfile

SEPARATORE = b"---------------------\n"
CARICA = SEPARATORE + b"Carica il dizionario\n"
RICERCA = SEPARATORE + b"Ricerca nel dizionario\n"
PAROLA = b"Parola italiana (* = fine): "
TRADUZIONE = b"Traduzione: "
PRIMA = b"Parola da cercare (* = fine): "
ALTRA = b"Altra parola da cercare (* = fine): "
NON_TROVATO = b"Termine non trovato\n"

# The browser page's own texts, beside the program's dialogue.
PAGINA_NON_PARTE = "Il programma non si avvia: questo browser non ha potuto eseguire il suo WebAssembly."
PAGINA_TERMINATA = "Esecuzione terminata, stato di uscita %d."
PAGINA_DATO_IN_PARTE = "Del file «%s» il programma ha avuto %d byte di %d."
PAGINA_NON_LEGGIBILE = "Impossibile leggere il file «%s»: non è stato dato al programma."
PAGINA_LETTO_IN_PARTE = ("Del file «%s» il programma ha avuto %d byte di %d, fino alla fine di una riga: il resto non "
                         "si è potuto leggere.")
PAGINA_IN_LETTURA = "Lettura del file «%s»: %d %%…"
PAGINA_RIGHE_IN_ATTESA = " Righe battute in attesa: %d."
PAGINA_NUOVA = "— Nuova esecuzione —"
PAGINA_SENZA_SCRIPT = "Questa pagina ha bisogno di JavaScript per eseguire il programma: attivalo e ricarica la pagina."
PAGINA_NON_UTF8 = ("Il file «%s» non è in UTF-8: il programma lo ha avuto così com'è, ma le sue parole accentate non "
                   "corrisponderanno a quelle scritte qui.")
PAGINA_SALVATA = "dizionario-sessione.txt"
PAGINA_DANNEGGIATA = "Questa pagina è danneggiata: il suo script non si avvia. Scaricala di nuovo."
PAGINA_TAGLIATA = "La casella tiene solo %d dei %d caratteri incollati: la riga è tagliata."
PAGINA_SCROLLBACK = 250000  # characters the page's screen keeps
PAGINA_BLOCCO_FILE = 8 << 20  # bytes of a chosen file given at a time
PAGINA_AVANTI = 2  # blocks the program may be given ahead of what it has read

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
    `altri` as optional arguments, a flag where the name begins with --;
    returns them all."""
    global COMANDO, EMULATORE, WINDOWS
    p = argparse.ArgumentParser()
    p.add_argument("--windows", action="store_true",
                   help="a Windows build: CRLF line breaks, Ctrl-Z ends input")
    p.add_argument("--emulatore", action="append", default=[], metavar="CMD",
                   help="run the program through this command; one part each, repeated for its"
                        " arguments, written --emulatore=PART when the part begins with a dash")
    p.add_argument("programma")
    for nome in altri:
        if nome.startswith("--"):
            p.add_argument(nome, action="store_true")
        else:
            p.add_argument(nome, nargs="?")
    a = p.parse_args()
    EMULATORE = a.emulatore
    COMANDO = EMULATORE + [a.programma]
    WINDOWS = a.windows
    return a


def sul_terminale(testo, windows=None):
    """`testo` as the program writes it on this platform, or on Windows where
    `windows` says so.  No word holds a line break or a carriage return, so
    every LF is a line break."""
    if windows is None:
        windows = WINDOWS
    return testo.replace(b"\n", b"\r\n") if windows else testo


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


# The reasons the program gives for the errors the tests provoke, in its
# own Italian words: the same with every C library.
MOTIVI = {
    "ENOSPC": "spazio esaurito sul dispositivo",
    "EBADF": "descrittore non valido",
    "EISDIR": "e' una cartella",
    "EIO": "errore di input/output",
    "EPIPE": "chi legge ha chiuso la pipe",
    "EFBIG": "file troppo grande",
}


def riga_di_errore(cosa, motivo=None):
    """The one line on stderr for a failure: what failed and, where the
    system gave a code, the reason the program gives for it (MOTIVI)."""
    riga = "dizionario: " + cosa + ("" if motivo is None else ": " + MOTIVI[motivo])
    return riga.encode() + b"\n"


def esito(r, atteso, stato=0, errore=b"", windows=None):
    """Problems with a finished run `r` (returncode, stdout, stderr): the
    status must be `stato`; stdout exactly `atteso` (None: not looked at);
    stderr exactly `errore`, empty by default; both with the line breaks of
    a Windows build where `windows` says so (by default, where the build
    under test is one)."""
    problemi = []
    if r.returncode != stato:
        problemi.append("exit status %d, expected %d" % (r.returncode, stato))
    errore = sul_terminale(errore, windows)
    if r.stderr != errore:
        problemi.append("stderr is %r, not %r" % (r.stderr[:300], errore))
    if atteso is not None and r.stdout != sul_terminale(atteso, windows):
        problemi.append("stdout differs: " + differenza(sul_terminale(atteso, windows), r.stdout))
    return problemi


def confronta(ingresso, atteso, attesa=60):
    """Runs the program on `ingresso`; what differs from a clean run that
    writes exactly `atteso`."""
    return esito(subprocess.run(COMANDO, input=ingresso, capture_output=True, timeout=attesa), atteso)


def esegui(comando, attesa=600, **altro):
    """Runs a command other than the program under test, its output
    captured; it must end within `attesa` seconds."""
    return subprocess.run(comando, capture_output=True, timeout=attesa, **altro)


def coda(r):
    """The end of what a command run by esegui() wrote, for a failure."""
    testo = r.stdout + r.stderr
    if isinstance(testo, bytes):
        testo = testo.decode(errors="replace")
    return testo[-3000:]


def fatto_due_volte(fai, cosa):
    """Problems with `cosa` made twice, by fai(0) and then fai(1), each of
    which returns the path of what it made, or the reason it could not: the
    two must be the same bytes.  Returns the problems and the second path."""
    copie, percorso = [], None
    for volta in range(2):
        percorso, errore = fai(volta)
        if errore:
            return [errore], None
        with open(percorso, "rb") as f:
            copie.append(f.read())
    if copie[0] == copie[1]:
        return [], percorso
    return ["%s made twice differs: %d and %d bytes, first difference at byte %d"
            % (cosa, len(copie[0]), len(copie[1]), primo_diverso(copie[0], copie[1]))], percorso


def tempo_di_processore(prova):
    """What `prova` returns, and the processor time its children took."""
    prima = resource.getrusage(resource.RUSAGE_CHILDREN)
    risultato = prova()
    dopo = resource.getrusage(resource.RUSAGE_CHILDREN)
    return risultato, (dopo.ru_utime + dopo.ru_stime) - (prima.ru_utime + prima.ru_stime)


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


def ambiente(librerie, variabili=None):
    """The program's environment with `librerie` preloaded, and `variabili`
    (a dict) for them.  The build names libraries only where they can be
    preloaded: into a native program, or into one run under qemu-user, where
    they must reach the emulated program and not qemu itself."""
    if not librerie:
        return None
    variabili = dict(variabili or {}, LD_PRELOAD=":".join(librerie))
    if EMULATORE:
        return dict(os.environ, QEMU_SET_ENV=",".join("%s=%s" % v for v in variabili.items()))
    return dict(os.environ, **variabili)


def senza_precarico(libreria):
    """Why `libreria` cannot be preloaded into the program here, or None: it
    must say that it took hold (tests/presente.h)."""
    with tempfile.NamedTemporaryFile() as segno:
        variabili = dict(ambiente([libreria]), DIZIONARIO_PRESENTE=segno.name)
        subprocess.run(COMANDO, input=b"*\n*\n", env=variabili, capture_output=True, timeout=60)
        if segno.read():
            return None
    return richiesto("%s, preloaded, did not take hold in the program (a loader that ignores LD_PRELOAD, or a"
                     " static program)" % os.path.basename(libreria))


def impedimento_precarico(nome, libreria, manca):
    """Why the cases `nome`, which preload `libreria` (None where the build
    makes none, for `manca`), cannot run here, or None."""
    perche = saltata(nome)
    if perche:
        return perche
    if WINDOWS:
        return "a Windows program is given no preloaded library"
    if not libreria:
        return richiesto("%s (a Unix build makes one)" % manca)
    return senza_precarico(libreria)


SALTATA = 77  # CTest's SKIP_RETURN_CODE: the check did not run here


def salta(perche):
    """Ends a check that cannot run here, saying why."""
    print("SKIP: %s" % perche)
    sys.exit(SALTATA)


class Conteggio:
    """Counts cases and prints the closing line CTest's log shows.  Where
    DIZIONARIO_CASI holds a regular expression, only the cases whose names
    it finds run, in any driver; one that finds no case fails the driver,
    so that a typo does not pass as green, and one that finds only cases
    this build skips ends the driver as skipped (77).  Where
    DIZIONARIO_ELENCA=1, the names the pattern finds are printed, one a
    line, and nothing runs.

    A driver asks scelto(NAME) before it does anything for a case, so that
    a case can be listed, or skipped with its group, without running."""

    def __init__(self):
        self.passati = 0
        self.falliti = 0
        self.modello = os.environ.get("DIZIONARIO_CASI") or None
        try:
            self.scelti = re.compile(self.modello) if self.modello else None
        except re.error as e:
            print("%s: DIZIONARIO_CASI=%s is not a regular expression: %s" % (self.driver(), self.modello, e))
            sys.exit(2)
        self.elenca = os.environ.get("DIZIONARIO_ELENCA") == "1"
        self.saltando = None
        self.muto = False
        self.trovati = set()

    @staticmethod
    def driver():
        return os.path.basename(sys.argv[0])

    def scelto(self, nome):
        """Whether the case `nome` is to run: listed, or skipped with its
        group (saltati), it is found but not run."""
        if self.scelti is not None and not self.scelti.search(nome):
            return False
        self.trovati.add(nome)
        if self.elenca:
            print(nome)
            return False
        if self.saltando:
            if not self.muto:
                print("SKIP: %s: %s" % (nome, self.saltando))
            return False
        return True

    @contextlib.contextmanager
    def saltati(self, perche, gruppo=None):
        """Within it, every case asked for is skipped, saying `perche`
        (nothing where `perche` is None): a group that cannot run here,
        whose cases are still named.  With no pattern, a group that has a
        name says so once, for all its cases."""
        prima = self.saltando, self.muto
        if perche and not self.saltando:
            self.saltando = perche
            if gruppo and self.scelti is None and not self.elenca:
                print("SKIP: %s: %s" % (gruppo, perche))
                self.muto = True
        try:
            yield
        finally:
            self.saltando, self.muto = prima

    def esito(self, nome, problemi):
        """Tallies the case `nome`: `problemi` is the list of what went
        wrong, or a function that runs the case and returns it, called only
        where the case is to run."""
        if not self.scelto(nome):
            return
        if callable(problemi):
            problemi = problemi()
        if problemi:
            self.falliti += 1
            print("FAIL: %s" % nome)
            for p in problemi:
                print("  " + p.replace("\n", "\n  "))
        else:
            self.passati += 1

    def salta(self, nome, perche):
        """Says that the case `nome`, were it to run, cannot run here."""
        with self.saltati(perche):
            self.scelto(nome)

    def chiudi(self):
        """Ends the driver: 0 where every case that ran passed, 77 where
        every case found was skipped, 1 otherwise."""
        if self.elenca:
            sys.exit(0)
        if self.scelti is not None and not self.trovati:
            print("FAIL: %s: DIZIONARIO_CASI=%s names no case here" % (self.driver(), self.modello))
            sys.exit(1)
        print("%d passed, %d failed" % (self.passati, self.falliti))
        if self.falliti:
            sys.exit(1)
        if not self.passati:
            sys.exit(SALTATA if self.trovati else 1)  # what was found cannot run here, and said so
        sys.exit(0)
