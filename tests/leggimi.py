#!/usr/bin/env python3
"""The README's commands, run as they stand: every block tagged `sh`, in
order, from the project's folder, with the worked example's words on
standard input.  Where a block's output holds the program's dialogue, it must
be the example's, byte for byte.  Blocks tagged otherwise (`text`) are not
run here: the word list's recipe, which needs a terminal, runs in
interattivo.py.  Run it in a fresh clone, as the ordinary account the
README speaks to: the blocks build, install and package there, with `sudo`
where they say so.  With --senza-prove, the Quick start's test command is
left out, as by a reader who only builds and starts the program: the
commands after it must not need what the tests leave behind.

usage: tests/leggimi.py [--senza-prove] [FOLDER]    (the project's folder; this one by default)
Cases: a block is named by the words before it, without their colon
("Build and start the program"); DIZIONARIO_CASI=REGEX picks blocks as in
every driver, and the blocks before a picked one run first.
"""
import argparse
import os
import re
import subprocess
import sys

from comune import (ALTRA, CARICA, ESEMPIO_INGRESSO, ESEMPIO_USCITA, PAROLA, PRIMA, RICERCA,
                    TRADUZIONE, Conteggio, differenza)

AVVIO, PROVA = "Build and start the program", "Build and run the tests"
QUI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def blocchi(radice, tipo="sh"):
    """The README's fenced blocks in order: (the last line of text before it,
    its tag, its text); only those of `tipo`, unless that is None."""
    testo = open(os.path.join(radice, "README.md"), encoding="utf-8").read()
    tutti = [(testo[:m.start()].rstrip("\n").rpartition("\n")[2], m.group(1), m.group(2))
             for m in re.finditer(r"^```(\w*)\n(.*?)^```$", testo, re.M | re.S)]
    return [b for b in tutti if tipo is None or b[1] == tipo]


def comandi_di_avvio(radice):
    """The Quick start's two commands: build and start, build and test."""
    trovati = {titolo.rstrip(":"): comando.strip() for titolo, _, comando in blocchi(radice)}
    return trovati[AVVIO], trovati[PROVA]


def sessione_del_leggimi(radice=QUI):
    """The session the README shows, what the user types after each prompt:
    as standard input, one word a line, and as what the program writes for
    it, the prompts without the words.  'Traduzione: ' asks for a word while
    loading, and answers one while looking up."""
    testo = next(t for _, tipo, t in blocchi(radice, "text") if t.startswith(CARICA.decode()))
    richieste = [PAROLA, TRADUZIONE]
    ingresso, uscita = [], []
    for riga in testo.encode().splitlines(keepends=True):
        if riga == RICERCA.splitlines(keepends=True)[1]:
            richieste = [PRIMA, ALTRA]
        richiesta = next((r for r in richieste if riga.startswith(r)), None)
        if richiesta is None:
            uscita.append(riga)
        else:
            ingresso.append(riga[len(richiesta):])
            uscita.append(richiesta)
    return b"".join(ingresso), b"".join(uscita)


def esegui_blocco(comando, radice):
    """Runs one block with bash, as a reader pastes it, showing its output as
    it comes; its status and output."""
    print("$ " + comando.strip().replace("\n", "\n$ "), flush=True)
    p = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", comando], cwd=radice,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        p.stdin.write(ESEMPIO_INGRESSO)
        p.stdin.close()
    except BrokenPipeError:  # a block that reads nothing may be over already
        pass
    uscita = bytearray()
    for dati in iter(lambda: p.stdout.read1(65536), b""):
        uscita += dati
        sys.stdout.buffer.write(dati)
        sys.stdout.flush()
    print(flush=True)
    return p.wait(), bytes(uscita)


def problemi_del_blocco(comando, radice):
    """Runs one block; what went wrong with it."""
    stato, uscita = esegui_blocco(comando, radice)
    if stato != 0:
        return ["exit status %d from the README's\n%s" % (stato, comando)]
    dialogo = uscita.find(CARICA)
    if dialogo >= 0 and uscita[dialogo:] != ESEMPIO_USCITA:
        return ["the dialogue is not the worked example's:\n%s\n%s"
                % (comando, differenza(ESEMPIO_USCITA, uscita[dialogo:]))]
    return []


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--senza-prove", action="store_true", help="leave out the Quick start's test command")
    p.add_argument("cartella", nargs="?", default=".")
    a = p.parse_args()
    radice = os.path.abspath(a.cartella)
    prova = comandi_di_avvio(radice)[1]  # the Quick start's two must be among them
    # A case is a block, named by the words before it.
    casi = [(titolo.rstrip(":"), comando) for titolo, _, comando in blocchi(radice)
            if not (a.senza_prove and comando.strip() == prova)]
    conteggio = Conteggio()
    scelti = [nome for nome, _ in casi if conteggio.scelto(nome)]
    # Each block builds on those before it, which run first, as set-up;
    # the first that fails ends the run.
    ultimo = max([i for i, (nome, _) in enumerate(casi) if nome in scelti], default=-1)
    for nome, comando in casi[:ultimo + 1]:
        problemi = problemi_del_blocco(comando, radice)
        if nome in scelti:
            conteggio.esito(nome, problemi)
        elif problemi:
            conteggio.falliti += 1
            print("FAIL: %s, run before the block picked: %s" % (nome, problemi[0]))
        if problemi:
            break
    conteggio.chiudi()


if __name__ == "__main__":
    main()
