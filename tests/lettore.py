#!/usr/bin/env python3
"""The page as a screen reader speaks it: Orca, over AT-SPI, reading the
page in Chromium, Firefox ESR or WebKitGTK's MiniBrowser (where Orca 43
reads no live region: the cases are skipped, saying what it said as the
page opened), each started for real on a display of its
own (Xvfb), with a session bus and a home of the test's own.  Orca speaks
through speech-dispatcher, whose one module is tests/voce.py: it writes
down each line spoken, and takes as long to say it as espeak-ng would.
Every key is an X key event (xdotool), typed once what came before has
been said and the speech has been silent for SILENZIO seconds, as a user
listens before typing.  Each step of a case compares what was said with
what it must say: each due text once, in order, and nothing it must not.
What each step heard is printed, case by case.

Needs orca, speech-dispatcher, python3-speechd, espeak-ng, xvfb, xdotool,
dbus and openbox (the window manager of the file dialog's case) from
Debian's packages.

e.g., from the project's folder, after the WASI build:
       python3 tests/lettore.py chromium build-wasi/dizionario.html
Cases: DIZIONARIO_CASI=REGEX, as in every driver.

usage: tests/lettore.py ENGINE PAGE    (ENGINE: chromium, firefox or webkit)
"""
import glob
import html
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import comune
from comune import richiesto, salta
from leggimi import blocchi, sessione_del_leggimi

QUI = os.path.dirname(os.path.abspath(__file__))
RADICE = os.path.join(QUI, "..")
ELENCO = os.path.join(RADICE, "dati", "parole-italiano-inglese.txt")
SILENZIO = 1.5  # seconds of silence that end a step
ATTESA = 90  # seconds a step may take to be said
PROGRAMMI = ["orca", "speech-dispatcher", "espeak-ng", "Xvfb", "xdotool", "setxkbmap", "dbus-daemon", "openbox"]
# WebKitGTK's MiniBrowser, which Debian keeps beside the library.
MOTORI = {"chromium": "chromium", "firefox": "firefox-esr",
          "webkit": (sorted(glob.glob("/usr/lib/*/webkit*gtk-*/MiniBrowser")) or ["MiniBrowser"])[-1]}

# speech-dispatcher's configuration: voce.py as its one module, no sound.
SPEECHD = """LogDir "{cartella}/speechd"
DefaultModule registra
AddModule "registra" "sd_generic" "registra.conf"
DefaultLanguage "it"
AudioOutputMethod "libao"
"""
MODULO = """GenericExecuteSynth "{python} {voce} {registro} \\'$DATA\\'"
GenericLanguage "it" "it" "utf-8"
GenericLanguage "en" "en" "utf-8"
AddVoice "it" "MALE1" "it"
AddVoice "en" "MALE1" "en"
"""
# Firefox as it comes, with nothing of its own to say first.
PREFERENZE_FIREFOX = """user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("app.update.disabledForTesting", true);
user_pref("browser.translations.automaticallyPopup", false);
user_pref("browser.startup.page", 0);
user_pref("browser.startup.homepage", "about:blank");
user_pref("browser.newtabpage.enabled", false);
user_pref("widget.use-xdg-desktop-portal.file-picker", 0);
"""


def normale(testo):
    return " ".join(testo.split())


# What the page reads out at each wait (web/annuncio.js): of what the
# program wrote since the last input, the line it ended and the prompt it
# waits at, the last of the prompts a loaded list left on one line.
def da_annunciare(nuovi):
    righe = nuovi.split("\n")
    ultima = righe.pop()
    inizio = ultima.rfind(": ", 0, len(ultima) - 2)
    righe.append(ultima if inizio < 0 else ultima[inizio + 2:])
    return normale(" ".join(r for r in righe[-2:] if r.strip()))


class Voce:
    """What voce.py wrote down: the lines spoken, in order."""

    def __init__(self, registro):
        self.registro = registro
        open(registro, "w").close()

    def voci(self):
        with open(self.registro, encoding="utf-8") as f:
            return [json.loads(r) for r in f if r.strip()]

    def dette(self, da=0):
        """The lines that started from the `da`th on."""
        return [v["testo"] for v in self.voci() if "inizio" in v][da:]

    def quante(self):
        return len(self.dette())

    def zitta(self, da, scadenza):
        """Waits until the speech has been silent for SILENZIO seconds, a
        line cut off counted as said, and something was said since the
        `da`th line; whether it was by `scadenza`."""
        while time.time() < scadenza:
            voci = self.voci()
            ultima = voci[-1] if voci else None
            if ultima is not None and len([v for v in voci if "inizio" in v]) > da:
                fine = ultima["fine"] if "fine" in ultima else ultima["inizio"] + ultima["durata"]
                if time.time() - fine >= SILENZIO:
                    return True
            time.sleep(0.2)
        return False


# Run by the system's Python, which has pyatspi (Orca's): the text of the
# page's screen and of its status line, as AT-SPI exposes them.
VISTO = """
import pyatspi
def testo(o):
    if o.childCount:
        return "".join(testo(o[i]) for i in range(o.childCount))
    try:
        return o.queryText().getText(0, -1)
    except NotImplementedError:
        return ""
def cerca(o, profondita=0):
    if o is None or profondita > 40:
        return
    if o.name == "Schermo del programma":
        print("the screen ends: %r" % testo(o)[-400:])
    elif o.getRole() == pyatspi.ROLE_STATUS_BAR:
        print("the status line: %r" % testo(o))
    for i in range(o.childCount):
        cerca(o[i], profondita + 1)
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name.lower().startswith(("firefox", "chromium", "minibrowser")):
        cerca(app)
"""


class Ambiente:
    """A display, a session bus, a home, speech-dispatcher and Orca of the
    test's own, stopped at the end."""

    def __init__(self):
        self.cartella = tempfile.mkdtemp(prefix="lettore-")
        self.processi = []
        casa = os.path.join(self.cartella, "casa")
        corsa = os.path.join(self.cartella, "corsa")
        config = os.path.join(casa, ".config")
        for c in (casa, corsa, os.path.join(config, "speech-dispatcher", "modules"), os.path.join(self.cartella, "speechd")):
            os.makedirs(c, mode=0o700, exist_ok=True)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_", "DISPLAY", "WAYLAND"))}
        self.env.update(HOME=casa, XDG_RUNTIME_DIR=corsa, XDG_CONFIG_HOME=config, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        GNOME_ACCESSIBILITY="1", NO_AT_BRIDGE="0")
        self.voce = Voce(os.path.join(self.cartella, "parlato.jsonl"))
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as f:
            f.write(SPEECHD.format(cartella=self.cartella))
        with open(os.path.join(config, "speech-dispatcher", "modules", "registra.conf"), "w") as f:
            f.write(MODULO.format(python=sys.executable, voce=os.path.join(QUI, "voce.py"), registro=self.voce.registro))
        # libao's null output: nothing is played, voce.py keeps the time.
        with open(os.path.join(casa, ".libao"), "w") as f:
            f.write("default_driver=null\n")

    def avvia(self, comando, **altro):
        p = subprocess.Popen(comando, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=altro.pop("stderr", subprocess.DEVNULL), start_new_session=True, **altro)
        self.processi.append(p)
        return p

    def __enter__(self):
        try:
            return self.prepara()
        except BaseException:
            self.__exit__()
            raise

    def prepara(self):
        lettura, scrittura = os.pipe()
        self.avvia(["Xvfb", "-displayfd", str(scrittura), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                   pass_fds=(scrittura,))
        os.close(scrittura)
        with os.fdopen(lettura) as f:
            self.env["DISPLAY"] = ":" + f.readline().strip()
        # An Italian keyboard, which has a key for every letter typed here.
        subprocess.run(["setxkbmap", "-layout", "it"], env=self.env, check=True, timeout=30)
        bus = os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
        self.avvia(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus])
        for _ in range(100):
            if os.path.exists(bus):
                break
            time.sleep(0.05)
        self.orca = os.path.join(self.cartella, "orca.txt")
        # Without --replace, Orca 43 stops as it starts, having settled its
        # settings; with it, it ends any other Orca of this user's: two of
        # these tests do not run at once (tests/CMakeLists.txt).
        errori = open(os.path.join(self.cartella, "orca-stderr.txt"), "w")
        self.avvia(["orca", "--replace", "--debug-file=" + self.orca], stderr=errori)
        if not self.voce.zitta(0, time.time() + ATTESA):
            errori.close()
            with open(errori.name, encoding="utf-8", errors="replace") as f:
                detto = f.read()[-3000:]
            raise RuntimeError("Orca said nothing in %d s; the end of its log:\n%s\nits standard error:\n%s"
                               % (ATTESA, self.coda_di_orca(), detto))
        return self

    def __exit__(self, *_):
        for p in reversed(self.processi):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for p in self.processi:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
        # What the bus and the speech client started on their own, which
        # runs in this home.
        for segnale in (signal.SIGTERM, signal.SIGKILL):
            for pid in self.rimasti():
                try:
                    os.kill(pid, segnale)
                except ProcessLookupError:
                    pass
            time.sleep(1)
        shutil.rmtree(self.cartella, ignore_errors=True)

    def tieni_il_registro(self, motore):
        """A copy of Orca's log so far, kept after the test: its path."""
        copia = tempfile.NamedTemporaryFile(prefix="lettore-orca-%s-" % motore, suffix=".txt", delete=False)
        with copia, open(self.orca, "rb") as f:
            shutil.copyfileobj(f, copia)
        return copia.name

    def coda_di_orca(self):
        try:
            with open(self.orca, encoding="utf-8", errors="replace") as f:
                return "".join(f.readlines()[-30:])
        except OSError as errore:
            return str(errore)

    def rimasti(self):
        casa = ("HOME=" + self.env["HOME"]).encode()
        for voce in os.listdir("/proc"):
            try:
                with open("/proc/%s/environ" % voce, "rb") as f:
                    if casa in f.read().split(b"\0") and int(voce) != os.getpid():
                        yield int(voce)
            except (OSError, ValueError):
                pass

    def visto(self):
        """What the page shows, read through AT-SPI as Orca reads it: the
        end of its screen and its status line; for a failure's report."""
        r = subprocess.run(["/usr/bin/python3", "-c", VISTO], env=self.env, capture_output=True, text=True, timeout=60,
                           check=False)
        return (r.stdout + r.stderr[-500:]).strip() or "nothing"

    def scrivi(self, testo):
        """Types `testo` key by key.  A letter the keyboard map lacks (é
        here) xdotool types on a key that it maps for it while it types:
        at 40 ms a key, Chromium read the key before it read the new map,
        and lost the letter; at 300 ms a key it has it."""
        self.xdotool("type", "--delay", "40" if testo.isascii() else "300", testo)

    def xdotool(self, *argomenti):
        return subprocess.run(["xdotool", *argomenti], env=self.env, capture_output=True, text=True, timeout=60,
                              check=False).stdout

    def browser(self, motore, url):
        """The engine, started on the page, its window given the focus."""
        profilo = tempfile.mkdtemp(prefix="profilo-", dir=self.cartella)
        if motore == "chromium":
            comando = ["chromium", "--no-sandbox", "--force-renderer-accessibility", "--user-data-dir=" + profilo,
                       "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-background-networking",
                       "--disable-component-update", "--disable-sync", "--password-store=basic",
                       "--window-position=0,0", "--window-size=1200,900", url]
        elif motore == "webkit":
            comando = [MOTORI["webkit"], "--geometry=1200x900", url]
        else:
            with open(os.path.join(profilo, "user.js"), "w") as f:
                f.write(PREFERENZE_FIREFOX)
            comando = ["firefox-esr", "--no-remote", "--new-instance", "--profile", profilo, "--width", "1200",
                       "--height", "900", url]
        p = self.avvia(comando)
        finestra = ""
        for _ in range(300):
            finestra = self.xdotool("search", "--onlyvisible", "--name", "^dizionario").split()
            if finestra:
                break
            time.sleep(0.1)
        if not finestra:
            raise RuntimeError("no window of %s's came up" % motore)
        # Focused as it comes up, Firefox's first window gave its page's
        # box the focus with no word to Orca, where a user's window manager
        # activates it once it is drawn.
        time.sleep(2)
        self.xdotool("windowfocus", finestra[0])
        return p


class Caso:
    """One case: the engine started on the page, then its steps, each keys
    and what must be said after them."""

    def __init__(self, ambiente, motore, url):
        self.a = ambiente
        self.motore = motore
        self.url = url
        self.sentito = []  # [step, what was said], for a failure's report

    def passo(self, nome, tasti, dovuti, vietati=()):
        """Presses `tasti` (("testo", TEXT), ("tasto", KEY), ("pausa",
        SECONDS) or ("finestra", TITLE), which focuses that window), waits for
        the speech to end, and checks it: each of `dovuti` said once, in
        order (a tuple's texts in any order among them); none of `vietati`
        said.  What went wrong, or []."""
        voce = self.a.voce
        da = voce.quante()
        for tipo, valore in tasti:
            if tipo == "testo":
                self.a.scrivi(valore)
            elif tipo == "pausa":
                time.sleep(valore)
            elif tipo == "finestra":
                # The dialog gets the keys once given them, made active by the
                # window manager or not.
                finestre = self.a.xdotool("search", "--onlyvisible", "--name", valore).split()
                if finestre:
                    self.a.xdotool("windowfocus", finestre[-1])
            else:
                self.a.xdotool("key", "--delay", "40", valore)
        zitta = voce.zitta(da, time.time() + ATTESA)
        dette = voce.dette(da)
        self.sentito.append((nome, dette))
        detto = normale(" | ".join(dette))
        problemi = [] if zitta else ["the speech did not end in %d s" % ATTESA]
        dove = 0
        for d in dovuti:
            fine = dove
            for testo in d if isinstance(d, tuple) else (d,):
                volte = detto.count(testo)
                if volte != 1:
                    problemi.append("%r said %d times" % (testo, volte))
                trovato = detto.find(testo, dove)
                if volte and trovato < 0:
                    problemi.append("%r said out of order" % testo)
                fine = max(fine, trovato + len(testo)) if trovato >= 0 else fine
            dove = fine
        problemi += ["%r said" % v for v in vietati if v in detto]
        return problemi

    def rapporto(self):
        return "\n".join("%s: %s" % (nome, json.dumps(dette, ensure_ascii=False)) for nome, dette in self.sentito)


def riga(testo):
    return [("testo", testo), ("tasto", "Return")]


def testi():
    t = {n: getattr(comune, n).decode() for n in ["CARICA", "RICERCA", "PAROLA", "TRADUZIONE", "PRIMA", "ALTRA",
                                                  "NON_TROVATO"]}
    parole, _ = sessione_del_leggimi()
    t["LEGGIMI_RIGHE"] = parole.decode().splitlines()
    t["LEGGIMI_SCHERMO"] = next(testo for _, _, testo in blocchi(RADICE, "text") if testo.startswith(t["CARICA"]))
    with open(ELENCO, encoding="utf-8") as f:
        t["ELENCO"] = dict(r.split() for r in f.read().split("\n*\n")[0].splitlines())
    return t


def tasti_della_pagina(pagina):
    """The key help as the page shows it."""
    with open(pagina, encoding="utf-8") as f:
        return html.unescape(re.search(r'<p id="tasti"[^>]*>(.*?)</p>', f.read(), re.S).group(1))


def letture_del_leggimi(t):
    """What is read out at the start and after each of the README's lines:
    the screen cut at each line's echo."""
    schermo, dove, letture = t["LEGGIMI_SCHERMO"], 0, []
    for r in t["LEGGIMI_RIGHE"]:
        eco = schermo.index(r + "\n", dove)
        letture.append(da_annunciare(schermo[dove:eco]))
        dove = eco + len(r) + 1
    letture.append(da_annunciare(schermo[dove:]))
    return letture


def risposta(t, traduzione):
    return normale(t["TRADUZIONE"] + traduzione + " " + t["ALTRA"])


# The cases.  Each gets the page opened anew, its first prompt heard
# (`inizio`), and returns what went wrong.
def leggimi(c, t):
    letture = letture_del_leggimi(t)
    problemi = c.passo("the page opened", [], [letture[0]])
    for i, r in enumerate(t["LEGGIMI_RIGHE"]):
        dovuti = [letture[i + 1]] if letture[i + 1] else []
        if i == len(t["LEGGIMI_RIGHE"]) - 1:
            # The run's end, and the focus on the screen, said by its name
            # and role, once the box has been still a while: in either
            # order, as Chromium may hand Orca both in one batch, and Orca
            # says a focus at once and a live region 0.1 s later.
            dovuti += [(comune.PAGINA_TERMINATA % 0, SCHERMO)]
        problemi += c.passo(repr(r), riga(r), dovuti)
    return problemi


def elenco_poi_parola(c, t):
    problemi = c.passo("the page opened", [], [da_annunciare(t["CARICA"] + t["PAROLA"])])
    # Esc leaves the box to Tab; the word list's button is the third control.
    problemi += c.passo("the word list", [("tasto", "Escape"), ("tasto", "Tab"), ("tasto", "Tab"), ("tasto", "Tab"),
                                          ("tasto", "Return")], [normale(t["RICERCA"].split("\n")[1] + " " + t["PRIMA"])])
    for parola in ("acqua", "perché"):
        problemi += c.passo(parola, riga(parola), [risposta(t, t["ELENCO"][parola])])
    return problemi


def due_ignote(c, t):
    problemi = c.passo("the page opened", [], [])
    problemi += c.passo("a pair", riga("casa house"), [normale(t["PAROLA"])])
    problemi += c.passo("*", riga("*"), [normale("Ricerca nel dizionario " + t["PRIMA"])])
    ignota = normale(t["NON_TROVATO"] + " " + t["ALTRA"])
    for parola in ("gatto", "topo"):
        problemi += c.passo(parola, riga(parola), [ignota])
    return problemi


def aiuto(c, t):
    """F1 in the box: the whole key help, said; the focus stays in the box,
    where the next line goes."""
    problemi = c.passo("the page opened", [], [])
    problemi += c.passo("F1", [("tasto", "F1")], [normale(t["TASTI"])])
    problemi += c.passo("a pair", riga("casa house"), [normale(t["PAROLA"])])
    return problemi


def ctrl_c_e_nuova(c, t):
    problemi = c.passo("the page opened", [], [])
    problemi += c.passo("a pair", riga("casa house"), [normale(t["PAROLA"])])
    problemi += c.passo("Ctrl-C mid-line", [("testo", "cane do"), ("tasto", "ctrl+c")],
                        [comune.PAGINA_TERMINATA % 130], vietati=["entry", "Focus mode"])
    problemi += c.passo("Tab to the new run", [("tasto", "Tab")], ["Nuova esecuzione"])
    problemi += c.passo("a new run", [("tasto", "Return")], ["entry", da_annunciare(t["CARICA"] + t["PAROLA"])])
    # Letters, which Orca in browse mode would take for its own keys.
    for r in ("casa house", "*"):
        problemi += c.passo(r + " in the new run", riga(r), [])
    problemi += c.passo("casa in the new run", riga("casa"), [risposta(t, "house")])
    return problemi


def elenco_da_file(c, t, file):
    problemi = c.passo("the page opened", [], [])
    # The picker's button is the fourth control: Space opens GTK's dialog,
    # where Ctrl-L takes a path and Alt-O opens the file.  The list loads
    # in a moment: its progress must not be heard after.
    problemi += c.passo("the picker's button", [("tasto", "Escape")] + [("tasto", "Tab")] * 4, ["Carica un tuo elenco"])
    problemi += c.passo("the picker", [("tasto", "space"), ("pausa", 3), ("finestra", "^(File Upload|Open File)$")], [])
    problemi += c.passo("the path", [("tasto", "ctrl+l"), ("pausa", 0.5), ("testo", file), ("pausa", 1.5)], [])
    problemi += c.passo("the file", [("tasto", "alt+o")], [normale("Ricerca nel dizionario " + t["PRIMA"])],
                        vietati=["Lettura del file"])
    problemi += c.passo("a word of it", riga("parola004242"), [risposta(t, "word004242")])
    return problemi


COPPIE = 5000
# The screen as Orca names it once it has the focus: its name, and its role
# as the page names it in every engine.
SCHERMO = "Schermo del programma registro"


CASI = [
    ("la sessione del README, detta", leggimi),
    ("l'elenco di parole, poi acqua e perché", elenco_poi_parola),
    ("due parole ignote di fila, dette entrambe", due_ignote),
    ("F1 nella casella: tutti i tasti, detti", aiuto),
    ("Ctrl-C a metà riga, poi una nuova esecuzione che prende quel che si scrive", ctrl_c_e_nuova),
    ("un elenco di %d coppie da un file, poi una sua parola" % COPPIE, None),
]


def senza_annunci(a, motore, url, t):
    """Why the cases cannot be heard in this engine, or None: Orca 43 reads
    no live region in WebKitGTK (its script for it takes the text changes
    of the focused object alone), so not even the first prompt is said."""
    browser = a.browser(motore, url)
    c = Caso(a, motore, url)
    try:
        problemi = c.passo("the page opened", [], [da_annunciare(t["CARICA"] + t["PAROLA"])])
    finally:
        os.killpg(browser.pid, signal.SIGTERM)
        browser.wait(timeout=30)
        a.voce.zitta(a.voce.quante() - 1, time.time() + 10)
    if not problemi:
        return None
    return ("Orca reads no live region in WebKitGTK: as the page opened it said %s, not the first prompt"
            % json.dumps(c.sentito[0][1], ensure_ascii=False))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in MOTORI:
        sys.exit(__doc__.strip().splitlines()[-1])
    motore, pagina = sys.argv[1:]
    conteggio = comune.Conteggio()
    casi = [(nome, prova) for nome, prova in CASI if conteggio.scelto(nome)]
    if not casi:
        conteggio.chiudi()
    mancano = [p for p in PROGRAMMI + [MOTORI[motore]] if not shutil.which(p)]
    if mancano:
        salta(richiesto("missing: " + ", ".join(mancano)))
    t = testi()
    t["TASTI"] = tasti_della_pagina(pagina)
    url = "file://" + os.path.abspath(pagina)
    # Stopped by a signal, it stops what it started too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    with Ambiente() as a:
        print("%s, Orca %s" % (motore, subprocess.run(["orca", "--version"], capture_output=True, text=True).stdout.strip()))
        # Orca learns of the engine at its first start, whose page it may
        # not read: a start of the engine's own comes first.
        browser = a.browser(motore, url)
        a.voce.zitta(a.voce.quante(), time.time() + ATTESA)
        os.killpg(browser.pid, signal.SIGTERM)
        browser.wait(timeout=30)
        file = os.path.join(a.cartella, "elenco.txt")
        with open(file, "w") as f:
            f.write("".join("parola%06d word%06d\n" % (i, i) for i in range(COPPIE)) + "*\n")
        perche = senza_annunci(a, motore, url, t) if motore == "webkit" else None
        for nome, prova in casi:
            if perche:
                conteggio.salta(nome, perche)
                continue
            inizio = time.time()
            # A file dialog is a window of its own, which takes keys once a
            # window manager has made it active, as a user's does: Firefox's
            # takes none from an X focus set by hand.
            gestore = a.avvia(["openbox"]) if prova is None else None
            browser = a.browser(motore, url)
            c = Caso(a, motore, url)
            try:
                problemi = prova(c, t) if prova else elenco_da_file(c, t, file)
                if problemi:
                    problemi.append("through AT-SPI, as the case ended:\n" + a.visto())
                    problemi.append("Orca's log kept in " + a.tieni_il_registro(motore))
            except (RuntimeError, subprocess.TimeoutExpired) as errore:
                problemi = [str(errore)]
            finally:
                os.killpg(browser.pid, signal.SIGTERM)
                browser.wait(timeout=30)
                if gestore:
                    os.killpg(gestore.pid, signal.SIGTERM)
                    gestore.wait(timeout=30)
                a.voce.zitta(a.voce.quante() - 1, time.time() + 10)
            # What was heard, passed or not: the log is the transcript.
            print("%.0f s: %s; heard:\n  %s" % (time.time() - inizio, nome, c.rapporto().replace("\n", "\n  ")))
            conteggio.esito(nome, problemi)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
