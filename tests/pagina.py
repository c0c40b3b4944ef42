#!/usr/bin/env python3
"""The page in a real browser: headless Chromium, driven over its DevTools
protocol on a pipe, opens build-wasi/dizionario.html from disk and is typed
into as a user would, key by key.  The README's session must show what a
terminal shows; the word-list button, then `acqua`, answers with `water`; an
accented word is stored and found; Ctrl-D ends the run with status 0, and a
new run starts empty; an accented letter that the program writes in two
pieces shows whole; a list in Latin-1 from the file picker reaches the
program as its bytes and shows U+FFFD; the page asks for nothing from the
network.

usage: tests/pagina.py BROWSER PAGE
"""
import fcntl
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from comune import CARICA, PAROLA, RICERCA, TRADUZIONE, PRIMA, ALTRA, Conteggio, differenza
from leggimi import blocchi, sessione_del_leggimi

ATTESA = 20  # seconds for the page to show what is expected


class Browser:
    """Chromium with --remote-debugging-pipe: commands on its fd 3, answers
    and events on its fd 4, each a JSON text ended by a NUL byte."""

    def __init__(self, eseguibile):
        self.cartella = tempfile.mkdtemp()
        comandi_r, self.comandi = os.pipe()
        self.risposte, risposte_w = os.pipe()
        # The child's fds 3 and 4, whatever numbers the pipes have here: the
        # shell (bash: dash takes one digit) moves them there from numbers above both.
        alti = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (comandi_r, risposte_w)]
        for fd in (comandi_r, risposte_w):
            os.close(fd)
        sposta = 'exec "$@" 3<&%d 4>&%d %d<&- %d>&-' % (alti[0], alti[1], alti[0], alti[1])
        self.processo = subprocess.Popen(
            ["bash", "-c", sposta, "bash", eseguibile, "--headless=new", "--remote-debugging-pipe", "--no-first-run",
             "--no-default-browser-check", "--disable-gpu", "--user-data-dir=" + self.cartella, "--no-sandbox",
             "about:blank"],
            pass_fds=alti, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for fd in alti:
            os.close(fd)
        self.numero = 0
        self.resto = b""
        self.eventi = []

    def ricevi(self):
        while b"\0" not in self.resto:
            pezzo = os.read(self.risposte, 1 << 16)
            if not pezzo:
                raise RuntimeError("the browser closed its pipe")
            self.resto += pezzo
        messaggio, _, self.resto = self.resto.partition(b"\0")
        return json.loads(messaggio)

    def invia(self, metodo, sessione=None, **parametri):
        self.numero += 1
        messaggio = {"id": self.numero, "method": metodo, "params": parametri}
        if sessione:
            messaggio["sessionId"] = sessione
        os.write(self.comandi, json.dumps(messaggio).encode() + b"\0")
        while True:
            risposta = self.ricevi()
            if risposta.get("id") == self.numero:
                if "error" in risposta:
                    raise RuntimeError("%s: %s" % (metodo, risposta["error"]))
                return risposta["result"]
            self.eventi.append(risposta)

    def chiudi(self):
        try:
            self.invia("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.processo.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.processo.kill()
        shutil.rmtree(self.cartella, ignore_errors=True)


class Pagina:
    """The page in a tab of its own, with every request it makes recorded."""

    def __init__(self, browser, percorso):
        self.b = browser
        bersaglio = browser.invia("Target.createTarget", url="about:blank")["targetId"]
        self.s = browser.invia("Target.attachToTarget", targetId=bersaglio, flatten=True)["sessionId"]
        browser.invia("Network.enable", self.s)
        browser.invia("Page.enable", self.s)
        self.url = pathlib.Path(percorso).resolve().as_uri()
        browser.invia("Page.navigate", self.s, url=self.url)
        if not self.aspetta("!!document.getElementById('ingresso') && !document.getElementById('ingresso').disabled"):
            raise RuntimeError("%s did not start the program" % self.url)

    def valuta(self, espressione):
        r = self.b.invia("Runtime.evaluate", self.s, expression=espressione, returnByValue=True)
        if "exceptionDetails" in r:
            raise RuntimeError("%s: %s" % (espressione, r["exceptionDetails"]))
        return r["result"].get("value")

    def aspetta(self, condizione):
        fine = time.monotonic() + ATTESA
        while time.monotonic() < fine:
            if self.valuta("!!(%s)" % condizione):
                return True
            time.sleep(0.05)
        return False

    def schermo(self):
        return self.valuta("document.getElementById('uscita').textContent")

    def tasto(self, tasto, codice, modificatori=0, testo=None):
        for tipo in ("keyDown", "keyUp"):
            parametri = dict(type=tipo, key=tasto, code=codice, windowsVirtualKeyCode=ord(tasto.upper()[0])
                             if len(tasto) == 1 else 13, modifiers=modificatori)
            if tipo == "keyDown" and testo:
                parametri["text"] = testo
            self.b.invia("Input.dispatchKeyEvent", self.s, **parametri)

    def scrivi(self, riga):
        """Types a line and Enter, once the page's input has the focus."""
        self.valuta("document.getElementById('ingresso').focus()")
        if riga:
            self.b.invia("Input.insertText", self.s, text=riga)
        self.tasto("Enter", "Enter", testo="\r")

    def ctrl_d(self):
        self.valuta("document.getElementById('ingresso').focus()")
        self.tasto("d", "KeyD", modificatori=2)

    def richieste(self):
        """Every URL the tab asked for."""
        return [e["params"]["request"]["url"] for e in self.b.eventi
                if e.get("method") == "Network.requestWillBeSent" and e.get("sessionId") == self.s]


def aspetta_schermo(pagina, atteso):
    """Problems unless the screen comes to show `atteso`."""
    if pagina.aspetta("document.getElementById('uscita').textContent === %s" % json.dumps(atteso)):
        return []
    return ["the screen shows: " + differenza(atteso.encode(), pagina.schermo().encode())]


def sessione_del_readme(pagina):
    """The README's session, typed a word a line once each prompt shows."""
    parole, _ = sessione_del_leggimi()
    terminale = next(t for _, tipo, t in blocchi(os.path.join(os.path.dirname(__file__), ".."), "text")
                     if t.startswith(CARICA.decode()))
    for parola in parole.decode().splitlines():
        pagina.scrivi(parola)
    problemi = aspetta_schermo(pagina, terminale)
    if not pagina.aspetta("document.body.dataset.stato === '0'"):
        problemi.append("no exit status 0 after the final *: %r" % pagina.valuta("document.body.dataset.stato"))
    return problemi


def elenco_di_parole(pagina):
    """The word-list button, then acqua typed by hand."""
    pagina.valuta("document.getElementById('elenco').click()")
    if not pagina.aspetta("document.getElementById('uscita').textContent.endsWith(%s)"
                          % json.dumps((PAROLA + RICERCA + PRIMA).decode())):
        return ["the word list did not lead to the lookup prompt: %r" % pagina.schermo()[-300:]]
    prima = pagina.schermo()
    pagina.scrivi("acqua")
    return aspetta_schermo(pagina, prima + "acqua\n" + (TRADUZIONE + b"water\n" + ALTRA).decode())


def parola_accentata(pagina):
    """città stored with an accented translation, then found; a word only
    like it is not."""
    for riga in ("città cittadina", "*", "città", "citta"):
        pagina.scrivi(riga)
    atteso = (CARICA + PAROLA).decode() + "città cittadina\n" + (TRADUZIONE + PAROLA).decode() + "*\n" + (
        RICERCA + PRIMA).decode() + "città\n" + (TRADUZIONE + "cittadina\n".encode() + ALTRA).decode() + "citta\n" + (
        b"Termine non trovato\n" + ALTRA).decode()
    return aspetta_schermo(pagina, atteso)


def ctrl_d_e_di_nuovo(pagina):
    """Ctrl-D on an empty line ends the run with status 0; a new run starts
    with an empty dictionary."""
    pagina.scrivi("casa house")
    pagina.ctrl_d()
    problemi = []
    if not pagina.aspetta("document.body.dataset.stato === '0'"):
        problemi.append("Ctrl-D did not end the run with status 0: %r, %r" % (
            pagina.valuta("document.body.dataset.stato"), pagina.valuta("document.getElementById('stato').textContent")))
        return problemi
    pagina.valuta("document.getElementById('nuova').click()")
    if not pagina.aspetta("document.getElementById('uscita').textContent === %s" % json.dumps((CARICA + PAROLA).decode())):
        return ["no new run after the button: %r" % pagina.schermo()]
    for riga in ("*", "casa", "*"):
        pagina.scrivi(riga)
    atteso = (CARICA + PAROLA).decode() + "*\n" + (RICERCA + PRIMA).decode() + "casa\n" + (
        b"Termine non trovato\n" + ALTRA).decode() + "*\n"
    return aspetta_schermo(pagina, atteso)


def carattere_spezzato(pagina):
    """A translation of 80,001 bytes whose 65,524th byte after the answer's
    first is the first of an accented letter's two: the program's output
    block ends there, so the letter comes in two writes and must show whole."""
    traduzione = "x" + "à" * 40000
    # A line this long is put in the input at once, then sent with Enter.
    pagina.valuta("document.getElementById('ingresso').value = %s" % json.dumps("a " + traduzione))
    pagina.scrivi("")
    for riga in ("*", "a"):
        pagina.scrivi(riga)
    atteso = (CARICA + PAROLA).decode() + "a %s\n" % traduzione + (TRADUZIONE + PAROLA).decode() + "*\n" + (
        RICERCA + PRIMA).decode() + "a\n" + TRADUZIONE.decode() + traduzione + "\n" + ALTRA.decode()
    return aspetta_schermo(pagina, atteso)


def elenco_in_latin1(pagina):
    """A list of the user's own, in Latin-1, through the file picker: the
    program gets its bytes, and the screen shows a byte that is not UTF-8
    as U+FFFD."""
    with tempfile.NamedTemporaryFile(suffix=".txt") as elenco:
        elenco.write("casa città\n*\n".encode("latin-1"))
        elenco.flush()
        nodo = pagina.b.invia("Runtime.evaluate", pagina.s, expression="document.getElementById('file')")
        pagina.b.invia("DOM.enable", pagina.s)
        pagina.b.invia("DOM.setFileInputFiles", pagina.s, files=[elenco.name], objectId=nodo["result"]["objectId"])
        if not pagina.aspetta("document.getElementById('uscita').textContent.endsWith(%s)"
                              % json.dumps((RICERCA + PRIMA).decode())):
            return ["the list did not lead to the lookup prompt: %r" % pagina.schermo()[-300:]]
    pagina.scrivi("casa")
    atteso = (CARICA + PAROLA + TRADUZIONE + PAROLA + RICERCA + PRIMA).decode() + "casa\n" + (
        TRADUZIONE.decode() + "citt\ufffd\n" + ALTRA.decode())
    return aspetta_schermo(pagina, atteso)


CASI = [
    ("la sessione del README", sessione_del_readme),
    ("l'elenco di parole, poi acqua", elenco_di_parole),
    ("una parola accentata", parola_accentata),
    ("Ctrl-D, poi una nuova esecuzione vuota", ctrl_d_e_di_nuovo),
    ("una lettera accentata in due scritture", carattere_spezzato),
    ("un elenco in Latin-1 dal selettore di file", elenco_in_latin1),
]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    eseguibile, percorso = sys.argv[1:]
    conteggio = Conteggio()
    browser = Browser(eseguibile)
    try:
        for nome, prova in CASI:
            pagina = Pagina(browser, percorso)
            conteggio.esito(nome, prova(pagina))
            altre = [u for u in pagina.richieste() if u != pagina.url]
            conteggio.esito(nome + ": nessuna richiesta in rete",
                            ["the page asked for %s" % ", ".join(altre)] if altre else [])
    finally:
        browser.chiudi()
    conteggio.chiudi()


if __name__ == "__main__":
    main()
