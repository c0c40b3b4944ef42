#!/usr/bin/env python3
"""Failures the program must report rather than hide: each one ends the run with
status 1 and a single line on stderr naming the program, what failed and the
reason in the program's own words, after delivering what it had written
before; a reader that goes away ends it silently, unless SIGPIPE is ignored,
and so does a file-size limit, unless SIGXFSZ is.
Also: output that never has to fit in memory, memory that follows what the
dictionary holds, and arguments that are ignored.

usage: tests/guasti.py [--windows] [--emulatore=CMD]... PROGRAM [--memoria-propria]
  --memoria-propria   the program has 64 MiB of memory of its own: only the
                      cases where memory runs out, with no limit set here
e.g., from the project's folder, after the build:
       python3 tests/guasti.py build/dizionario
       DIZIONARIO_CASI='argomenti ignorati' python3 tests/guasti.py build/dizionario
Run alone, without the preloaded library that CTest names, the failing
close says SKIP.
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.
"""
import errno
import os
import resource
import select
import signal
import subprocess
import tempfile

import comune
from comune import (ESEMPIO_INGRESSO, ESEMPIO_USCITA, TRADUZIONE, Conteggio, ambiente, carica, esito,
                    impedimento_precarico, opzioni, ricerca, riga_di_errore, senza_disco_pieno,
                    senza_limite_di_memoria)

LIMITE = 64 << 20  # address space for the runs that must live within it


SCRITTURA = "errore di scrittura"
LETTURA = "errore di lettura"
MEMORIA = riga_di_errore("memoria esaurita")


def esegui_programma(ingresso=ESEMPIO_INGRESSO, argomenti=(), limite=None, **altro):
    """Runs the program; `ingresso` is bytes through a pipe, or an open file."""
    def limita():
        resource.setrlimit(resource.RLIMIT_AS, (limite, limite))

    if isinstance(ingresso, bytes):
        altro["input"] = ingresso
    else:
        altro["stdin"] = ingresso
    altro.setdefault("stdout", subprocess.PIPE)
    return subprocess.run(comune.COMANDO + list(argomenti), stderr=subprocess.PIPE, timeout=120,
                          preexec_fn=limita if limite else None, **altro)


def in_un_file(cartella, dati):
    """An open regular file holding `dati`, for standard input."""
    percorso = os.path.join(cartella, "ingresso")
    with open(percorso, "wb") as f:
        f.write(dati)
    return open(percorso, "rb")


def uscita_piena(conteggio):
    def prova():
        with open("/dev/full", "wb") as piena:
            r = esegui_programma(stdout=piena)
        return esito(r, None, 1, riga_di_errore(SCRITTURA, "ENOSPC"))
    conteggio.esito("standard output su /dev/full", prova)


def uscita_chiusa(conteggio):
    def prova():
        r = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh"] + comune.COMANDO, input=ESEMPIO_INGRESSO,
                           stderr=subprocess.PIPE, timeout=30)
        return esito(r, None, 1, riga_di_errore(SCRITTURA, "EBADF"))
    conteggio.esito("standard output chiuso", prova)


def chiusura_fallita(conteggio):
    """A write that fails only once standard output is closed, as on NFS:
    tests/chiusura.cpp, preloaded, makes the close fail with EIO, or with a
    code the program has no words of its own for, which it names by number."""
    libreria = [os.environ.get("DIZIONARIO_CHIUSURA", "")]
    for nome, codice, errore in [
            ("chiusura dello standard output fallita", None, riga_di_errore(SCRITTURA, "EIO")),
            ("chiusura fallita per un motivo senza nome", errno.ETIMEDOUT,
             ("dizionario: %s: errore di sistema numero %d\n" % (SCRITTURA, errno.ETIMEDOUT)).encode())]:
        variabili = ambiente(libreria, {} if codice is None else {"DIZIONARIO_ERRORE": str(codice)})
        conteggio.esito(nome, lambda: esito(esegui_programma(env=variabili), ESEMPIO_USCITA, 1, errore))


def lettore_andato(conteggio):
    """A reader that goes away after the first bytes ends the program at once
    and silently: by SIGPIPE on Unix, with the status a shell gives that on
    Windows, which has no such signal.  Where SIGPIPE is ignored, as for a
    service or after `trap '' PIPE`, the write fails, as for any filter."""
    casi = [("chi legge lo standard output se ne va", None, 141 if comune.WINDOWS else -signal.SIGPIPE, b"")]
    if not comune.WINDOWS:
        casi.append(("chi legge se ne va, con SIGPIPE ignorato",
                     lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN), 1, riga_di_errore(SCRITTURA, "EPIPE")))
    for nome, prima, stato, errore in casi:
        perche = comune.saltata(nome)
        if perche:
            conteggio.salta(nome, perche)
            continue
        if not conteggio.scelto(nome):
            continue
        with tempfile.TemporaryFile() as ingresso:
            ingresso.write(b"a b *" + b" a" * 2_000_000 + b" *")
            ingresso.seek(0)
            p = subprocess.Popen(comune.COMANDO, stdin=ingresso, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 preexec_fn=prima)
        letti = p.stdout.read(10)
        p.stdout.close()
        errori = p.stderr.read()
        r = subprocess.CompletedProcess(p.args, p.wait(timeout=120), None, errori)
        problemi = esito(r, None, stato, errore)
        if len(letti) != 10:
            problemi.append("only %r came before the end" % letti)
        conteggio.esito(nome, problemi)


def limite_ai_file(conteggio):
    """A file-size limit (`ulimit -f`) on the file that standard output
    writes: the program ends by SIGXFSZ, as any program, or, where SIGXFSZ
    is ignored (`trap '' XFSZ`), its write fails and it says so, status 1.
    Either way the file holds what fitted, the output's first bytes."""
    limite = 1024
    ingresso = b"a b\n*\n" + b"a\n" * 1000 + b"*\n"
    atteso = carica(1) + ricerca(*[b"b"] * 1000)

    def limitato(ignorato):
        def prima():
            if ignorato:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limite, limite))
        return prima

    for nome, ignorato, stato, errore in [
            ("un limite alla misura dei file: SIGXFSZ", False, -signal.SIGXFSZ, b""),
            ("un limite alla misura dei file, con SIGXFSZ ignorato", True, 1, riga_di_errore(SCRITTURA, "EFBIG"))]:
        perche = comune.saltata(nome)
        if perche:
            conteggio.salta(nome, perche)
            continue
        if not conteggio.scelto(nome):
            continue
        with tempfile.TemporaryFile() as uscita:
            r = subprocess.run(comune.COMANDO, input=ingresso, stdout=uscita, stderr=subprocess.PIPE, timeout=120,
                               preexec_fn=limitato(ignorato))
            uscita.seek(0)
            scritto = uscita.read()
        problemi = esito(r, None, stato, errore)
        if scritto != atteso[:limite]:
            problemi.append("the file holds %d bytes, not the output's first %d: %r" % (len(scritto), limite,
                                                                                        scritto[-60:]))
        conteggio.esito(nome, problemi)


def ingresso_cartella(conteggio):
    def prova():
        with tempfile.TemporaryDirectory() as cartella:
            fd = os.open(cartella, os.O_RDONLY)
            try:
                r = esegui_programma(fd)
            finally:
                os.close(fd)
        # What was written before the failed read has been delivered.
        return esito(r, carica(0), 1, riga_di_errore(LETTURA, "EISDIR"))
    conteggio.esito("standard input e' una cartella", prova)


# name, what makes stdin, held in a file, stdout written before memory runs out
ESAURIMENTI = [
    # The prompts before the word are out by the time memory runs out.
    ("memoria esaurita leggendo una parola", lambda: b"a b\n" + b"x" * (LIMITE * 2) + b" y\n*\n", carica(1)),
]


def memoria_esaurita(conteggio, limite=LIMITE):
    with tempfile.TemporaryDirectory() as cartella:
        for nome, dati, atteso in ESAURIMENTI:
            if not conteggio.scelto(nome):
                continue
            with in_un_file(cartella, dati()) as ingresso:
                r = esegui_programma(ingresso, limite=limite)
            conteggio.esito(nome, esito(r, atteso, 1, MEMORIA))


def richiesta_da_consegnare(conteggio):
    """Pairs of 16 bytes, 4,096 to a read block, until memory runs out in
    the dictionary itself: what was written since the last read comes out,
    up to the translation prompt of the pair that could not be stored.
    Every read begins at an Italian word, so output delivered only at the
    reads would end at its prompt instead."""
    nome = "memoria esaurita con una richiesta da consegnare"
    if not conteggio.scelto(nome):
        return
    dati = b"".join(b"p%06d ttttttt\n" % i for i in range(1_000_000)) + b"*\n*\n"
    with tempfile.TemporaryDirectory() as cartella:
        with in_un_file(cartella, dati) as ingresso:
            r = esegui_programma(ingresso, limite=LIMITE)
    richieste = r.stdout.count(TRADUZIONE)
    problemi = esito(r, carica(richieste - 1) + TRADUZIONE, 1, MEMORIA)
    if richieste <= 4096:
        problemi.append("memory ran out after %d pairs, within the first read block" % richieste)
    conteggio.esito(nome, problemi)


def uscita_lunga(conteggio):
    """Output far larger than the memory the program may use is written as it
    goes, not gathered first: 100 MB from a long input, and again from a
    single 64 KiB block of input, a hundred lookups of a 1 MiB translation."""
    ricerche = 2_000_000
    casi = [
        ("100 MB di risposte in 64 MiB di memoria", lambda: (
            b"a b *" + b" a" * ricerche + b" *", carica(1) + ricerca(*[b"b"] * ricerche))),
        ("100 MiB di risposte da un solo blocco", lambda: (
            b"a " + b"t" * (1 << 20) + b" *" + b" a" * 100 + b" *", carica(1) + ricerca(*[b"t" * (1 << 20)] * 100))),
    ]
    in_memoria_limitata(casi, LIMITE, conteggio)


def scritto_in_un_file(cartella, dati, limite=None):
    """Runs the program on `dati` held in a file, its output sent to a file;
    the run, with what it wrote as its stdout."""
    with in_un_file(cartella, dati) as ingresso, \
            open(os.path.join(cartella, "uscita"), "w+b") as uscita:
        r = esegui_programma(ingresso, limite=limite, stdout=uscita)
        uscita.seek(0)
        r.stdout = uscita.read()
        return r


def ridefinizioni(conteggio):
    """Memory follows what the dictionary holds, not what it was told: a
    replaced translation gives its room back."""
    n = 1_000_000
    ultima = b"%099d" % (n - 1)
    casi = [
        ("una parola ridefinita un milione di volte in 64 MiB di memoria", lambda: (
            b"".join(b"parola %099d\n" % i for i in range(n)) + b"*\nparola\n*\n", carica(n) + ricerca(ultima))),
        # A long first translation is not kept behind its word for good.
        ("mille traduzioni di 100 KB sostituite in 64 MiB di memoria", lambda: (
            b"".join(b"p%d %s p%d t%d\n" % (i, b"x" * 100_000, i, i) for i in range(1000))
            + b"*\np0 p999\n*\n", carica(2000) + ricerca(b"t0", b"t999"))),
    ]
    in_memoria_limitata(casi, LIMITE, conteggio)


def in_memoria_limitata(casi, limite, conteggio):
    """Runs each case (name, and what makes its stdin and stdout) on files,
    under that address-space limit; each must end well and write exactly
    what it expects."""
    def prova(cartella, prepara):
        dati, atteso = prepara()
        return esito(scritto_in_un_file(cartella, dati, limite=limite), atteso)

    with tempfile.TemporaryDirectory() as cartella:
        for nome, prepara in casi:
            conteggio.esito(nome, lambda: prova(cartella, prepara))


def spazio_minimo(cartella, dati):
    """The least address space, in whole MiB, that the run on `dati` needs
    to end well."""
    def basta(mib):
        with in_un_file(cartella, dati) as ingresso:
            return esegui_programma(ingresso, limite=mib << 20, stdout=subprocess.DEVNULL).returncode == 0

    poco, abbastanza = 1, 1024
    while abbastanza - poco > 1:
        mezzo = (poco + abbastanza) // 2
        poco, abbastanza = (poco, mezzo) if basta(mezzo) else (mezzo, abbastanza)
    return abbastanza


def ridefinite_al_loro_posto(conteggio):
    """A word's room keeps the size of its first short translation: 200,000
    words with 64-byte translations, each redefined to one letter, then to
    63 bytes or to 64, need no more memory than the first load alone."""
    nome = "200.000 traduzioni di 64 byte ridefinite a 1 e poi a 63 o 64, in quanto basta a caricarle"
    if not conteggio.scelto(nome):
        return
    n = 200_000
    prime = b"".join(b"parola%06d %s\n" % (i, b"t" * 64) for i in range(n))
    seconde = b"".join(b"parola%06d x\n" % i for i in range(n))
    terze = b"".join(b"parola%06d %s\n" % (i, b"u" * 63 if i % 2 else b"v" * 64) for i in range(n))
    with tempfile.TemporaryDirectory() as cartella:
        solo_prime = spazio_minimo(cartella, prime + b"*\n*\n")
        limite = (solo_prime + 1) << 20
        dati = prime + seconde + terze + b"*\nparola000000 parola199999\n*\n"
        r = scritto_in_un_file(cartella, dati, limite=limite)
    print("%s: %d MiB" % (nome, limite >> 20))
    conteggio.esito(nome, esito(r, carica(3 * n) + ricerca(b"v" * 64, b"u" * 63)))


ENORME = 100_000_000  # bytes of one word


def memoria_alla_richiesta(prima, richiesta, dopo):
    """Runs the program: `prima` is written to its stdin, then, once its
    output is `richiesta`, its peak resident memory so far and what is
    resident are read, and `dopo` is written.  The run, and the two sizes.
    They are the program's own: a run measured from its end would count the
    fork of this script too."""
    p = subprocess.Popen(comune.COMANDO, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    with p:
        try:
            p.stdin.write(prima)
            p.stdin.flush()
        except BrokenPipeError:  # it ended before reading it all: seen below
            pass
        uscita = b""
        while uscita != richiesta and select.select([p.stdout], [], [], 120)[0]:
            pezzo = os.read(p.stdout.fileno(), 1 << 16)
            if not pezzo:
                break
            uscita += pezzo
        misure = {}
        if uscita == richiesta:
            with open("/proc/%d/status" % p.pid) as stato:
                misure = {r.split(":")[0]: int(r.split()[1]) << 10 for r in stato if r.startswith(("VmHWM", "VmRSS"))}
        # A program that ended, or never came to the prompt, has nothing
        # to measure: an ended one has no such lines left.
        if len(misure) < 2:
            if p.poll() is None:
                p.kill()
            r = subprocess.CompletedProcess(p.args, p.wait(timeout=120), uscita + p.stdout.read(), p.stderr.read())
            return r, None, None
        try:
            p.stdin.write(dopo)
            p.stdin.close()
        except BrokenPipeError:
            pass
        uscita += p.stdout.read()
        r = subprocess.CompletedProcess(p.args, p.wait(timeout=120), uscita, p.stderr.read())
    return r, misure["VmHWM"], misure["VmRSS"]


def parola_enorme(conteggio):
    """A word of 100 MB takes the memory of the word as read and, once
    stored, of the dictionary's copy: no copy of it is made to look it up,
    and the room it took is given back before the program waits again."""
    def parola():
        return b"k" * ENORME

    casi = [
        # name, what makes stdin, stdout when it is measured, what makes the rest of stdin, the rest
        # of stdout, the peak as times the word, and less than what must be resident at the next prompt
        ("una parola di 100 MB memorizzata: al massimo 2,2 volte la parola, poi la sua copia",
         lambda: parola() + b" t\n", carica(1), lambda: b"*\n" + parola() + b"\n*\n", carica(1) + ricerca(b"t"),
         2.2, ENORME + (16 << 20)),
        ("una traduzione di 100 MB memorizzata: al massimo 2,2 volte, poi la sua copia",
         lambda: b"a " + parola() + b"\n", carica(1), lambda: b"*\nb\n*\n", carica(1) + ricerca(None), 2.2,
         ENORME + (16 << 20)),
        ("una parola di 100 MB cercata: al massimo 1,5 volte la parola, meno di 16 MiB alla richiesta dopo",
         lambda: b"a b\n*\n" + parola() + b"\n", carica(1) + ricerca(None), lambda: b"*\n",
         carica(1) + ricerca(None), 1.5, 16 << 20),
    ]
    for nome, prima, richiesta, dopo, atteso, volte, residente_massimo in casi:
        if not conteggio.scelto(nome):
            continue
        r, picco, residente = memoria_alla_richiesta(prima(), richiesta, dopo())
        if picco is None:
            conteggio.esito(nome, ["the program did not wait at the prompt where its memory is measured: exit status"
                                   " %d, stderr %r, %d bytes written, ending %r"
                                   % (r.returncode, r.stderr[:300], len(r.stdout), r.stdout[-80:])])
            continue
        problemi = esito(r, atteso)
        if picco > volte * ENORME:
            problemi.append("peak resident memory %.1f MiB, %.2f times the word" % (picco / (1 << 20), picco / ENORME))
        if residente >= residente_massimo:
            problemi.append("%.1f MiB resident at the next prompt" % (residente / (1 << 20)))
        print("%s: peak %.1f MiB, %.1f MiB at the next prompt" % (nome, picco / (1 << 20), residente / (1 << 20)))
        conteggio.esito(nome, problemi)


# Enough address space for 400 words of 80 KB and 400 short ones when the
# long ones come first; the program needs about 40 MiB.
LIMITE_PAROLE = 48 << 20


def ordine_delle_parole(conteggio):
    """The words' store needs the same memory whatever the order of the words:
    a long word does not leave a block for the short ones to waste."""
    n = 400
    lunghe = [b"%05d" % i + b"L" * 79_999 for i in range(n)]
    brevi = [b"b%d" % i for i in range(n)]
    coppie = {
        "in ordine": lunghe + brevi,
        "lunghe e brevi alternate": [p for coppia in zip(lunghe, brevi) for p in coppia],
    }
    cercate = [lunghe[-1], brevi[0], brevi[-1] + b"x"]
    atteso = carica(2 * n) + ricerca(b"t", b"t", None)
    casi = [("400 parole di 80 KB %s in %d MiB di memoria" % (nome, LIMITE_PAROLE >> 20),
             lambda parole=parole: (b"".join(p + b" t\n" for p in parole) + b"*\n" + b"\n".join(cercate) + b"\n*\n",
                                    atteso))
            for nome, parole in coppie.items()]
    in_memoria_limitata(casi, LIMITE_PAROLE, conteggio)


def elf_a_32_bit():
    """Whether the program is a 32-bit ELF file, where a string holds at most
    about 1 GiB."""
    with open(comune.COMANDO[-1], "rb") as f:
        testa = f.read(5)
    return testa[:4] == b"\x7fELF" and testa[4] == 1


def oltre_la_stringa(conteggio):
    """A word longer than a string can hold, 1.2 GB streamed through a pipe,
    ends the run as running out of memory does."""
    nome = "una parola di 1,2 GB oltre il limite di una stringa"
    if not conteggio.scelto(nome):
        return
    blocco = b"x" * (1 << 20)
    with tempfile.TemporaryFile() as uscita, tempfile.TemporaryFile() as errori:
        p = subprocess.Popen(comune.COMANDO, stdin=subprocess.PIPE, stdout=uscita, stderr=errori)
        try:
            p.stdin.write(b"a b\n")
            for _ in range(1200):
                p.stdin.write(blocco)
            p.stdin.write(b" c\n*\n*\n")
            p.stdin.close()
        except BrokenPipeError:
            pass
        p.wait(timeout=600)
        uscita.seek(0)
        errori.seek(0)
        r = subprocess.CompletedProcess(p.args, p.returncode, uscita.read(), errori.read())
    conteggio.esito(nome, esito(r, carica(1), 1, MEMORIA))


def argomenti_ignorati(conteggio):
    for argomenti in (["--help"], ["-"], ["*", "casa", "parole.txt"]):
        conteggio.esito("argomenti ignorati: %s" % " ".join(argomenti),
                        lambda: esito(esegui_programma(argomenti=argomenti), ESEMPIO_USCITA))


def impedimento(prova):
    """Why a case cannot run on this build, or None."""
    if prova is oltre_la_stringa and not elf_a_32_bit():
        return "only a 32-bit build's strings stop short of the memory a test can stream (about 1 GiB)"
    if prova is parola_enorme:
        if os.environ.get("DIZIONARIO_SANITIZZATO"):
            return "the sanitizers keep freed memory in quarantine and add shadow memory of their own"
        if comune.WINDOWS or comune.EMULATORE:
            return "the resident memory measured would be the emulator's (%s) too" % " ".join(comune.EMULATORE)
        if not os.path.exists("/proc/self/status"):
            return comune.richiesto("no /proc/PID/status tells a process's resident memory here")
        return None
    if prova in (memoria_esaurita, richiesta_da_consegnare, uscita_lunga, ridefinizioni, ridefinite_al_loro_posto,
                 ordine_delle_parole):
        if os.environ.get("DIZIONARIO_SANITIZZATO"):
            return "the sanitizers' shadow memory does not fit under a 64 MiB address-space limit"
        if comune.WINDOWS:
            return "a Windows program cannot be given an address-space limit here (wine itself fails under one)"
        if comune.EMULATORE:
            return "the limit would bind the emulator too (%s), which itself needs more memory than %d MiB" % (
                " ".join(comune.EMULATORE), LIMITE >> 20)
        return senza_limite_di_memoria(LIMITE)
    if prova is uscita_piena:
        return senza_disco_pieno()
    if prova is chiusura_fallita:
        return impedimento_precarico("chiusura fallita", os.environ.get("DIZIONARIO_CHIUSURA"),
                                     "no library to make the close fail")
    if prova is limite_ai_file and comune.WINDOWS:
        return "Windows has no file-size limit that a test can set"
    if prova is ingresso_cartella and comune.WINDOWS:
        return "Windows has no directory that can be opened as standard input"
    for nome, caso in ((uscita_chiusa, "standard output chiuso"), (ingresso_cartella, "standard input e' una cartella")):
        if prova is nome:
            return comune.saltata(caso)
    return None


def main():
    if opzioni("--memoria-propria").memoria_propria:
        # A program built with 64 MiB of memory of its own, as a WebAssembly
        # module can be, where no limit can be set from outside its runtime.
        conteggio = Conteggio()
        memoria_esaurita(conteggio, limite=None)
        conteggio.chiudi()
    conteggio = Conteggio()
    for prova in (uscita_piena, uscita_chiusa, chiusura_fallita, lettore_andato, limite_ai_file, ingresso_cartella,
                  memoria_esaurita, richiesta_da_consegnare, uscita_lunga, ridefinizioni, ridefinite_al_loro_posto, ordine_delle_parole,
                  parola_enorme, oltre_la_stringa, argomenti_ignorati):
        # A case that cannot run here is still named, and skipped; a list
        # of the names looks at nothing of the system.
        with conteggio.saltati(None if conteggio.elenca else impedimento(prova), prova.__name__):
            prova(conteggio)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
