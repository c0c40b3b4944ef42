#!/usr/bin/env python3
"""Packages, one check a run: the .deb holds what Debian asks for (deb) and
passes lintian (lintian); the .rpm holds the program and its page (rpm) and
passes rpmlint (rpmlint); the .deb built twice, in two build directories,
comes out the same bytes (riproducibile); the Windows ZIP holds the program,
the license, the README and the word list in one folder, and the program in
it runs (zip); the tarball of a static program for any Linux holds the
program, its page, the license, the README and the word list in one folder,
comes out the same bytes when made again, and the program in it runs (tgz).
With --pagina, the ZIP and the tarball hold that browser page too, as
dizionario.html.

usage: tests/pacchetti.py CHECK [--emulatore=CMD]... [--pagina=PAGE] CMAKE CPACK SOURCE_DIR BUILD_DIR VERSION
                          CXX_COMPILER
Alone, as CTest runs it (each check is a test of that name; lintian's and
rpmlint's are deb-lintian and rpm-rpmlint, riproducibile's
deb-riproducibile), from the project's folder, after the build:
       ctest --test-dir build -R '^deb$' --output-on-failure
The check is the one case, named as CHECK.
Cases: DIZIONARIO_CASI=REGEX runs only those whose names it finds, as in
every driver; one that finds none fails.
"""
import argparse
import glob
import gzip
import os
import re
import tarfile
import tempfile
import zipfile

from comune import ESEMPIO_INGRESSO, ESEMPIO_USCITA, Conteggio, coda, esegui, esito, fatto_due_volte, salta

PROGRAMMA = "/usr/bin/dizionario"
PAGINA = "/usr/share/man/man1/dizionario.1.gz"
DOCUMENTI = "/usr/share/doc/dizionario/"
ELENCO = "parole-italiano-inglese.txt"
RPMLINT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging", "rpmlint.toml")
# rpmlint's errors that a package built here must have: signing is the
# distributor's business.
ERRORI_ATTESI = {"no-signature"}


def impacchetta(cpack, costruzione, generatore, cartella, **altro):
    """Makes one package into `cartella`; its path, or the reason it failed."""
    r = esegui([cpack, "-G", generatore, "--config", os.path.join(costruzione, "CPackConfig.cmake"),
                "-B", cartella], text=True, **altro)
    estensione = ".tar.gz" if generatore == "TGZ" else "." + generatore.lower()
    fatti = glob.glob(os.path.join(cartella, "*" + estensione))
    if r.returncode != 0 or len(fatti) != 1:
        return None, "cpack -G %s failed: %s" % (generatore, coda(r))
    return fatti[0], None


def deb(pacchetto, a, cartella):
    problemi = []
    elenco = esegui(["dpkg-deb", "-c", pacchetto], text=True).stdout
    for f in (PROGRAMMA, PAGINA, DOCUMENTI + "copyright", DOCUMENTI + "changelog.gz", DOCUMENTI + ELENCO):
        if " ." + f + "\n" not in elenco:
            problemi.append("%s missing from the package" % f)
    for campo in ("Package", "Version", "Description", "Maintainer", "Section"):
        if not esegui(["dpkg-deb", "-f", pacchetto, campo], text=True).stdout.strip():
            problemi.append("field %s is empty" % campo)
    if not problemi:
        problemi += contenuti_deb(pacchetto, a.versione)
    return problemi


def lintian(pacchetto, a, cartella):
    # Informational tags may stay; any warning or error fails.
    r = esegui(["lintian", "--fail-on", "error,warning", "--display-info", pacchetto], text=True)
    print(r.stdout, end="")
    return [] if r.returncode == 0 else ["lintian: status %d: %s" % (r.returncode, coda(r))]


def contenuti_deb(pacchetto, versione):
    """What the doc files and the page say, unpacked."""
    problemi = []
    with tempfile.TemporaryDirectory() as radice:
        esegui(["dpkg-deb", "-x", pacchetto, radice])
        leggi = lambda f: open(radice + f, "rb").read()
        pagina = gzip.decompress(leggi(PAGINA)).decode()
        if '"dizionario %s"' % versione not in pagina.splitlines()[0]:
            problemi.append("the page's footer does not name version %s: %r" % (versione, pagina.splitlines()[0]))
        changelog = gzip.decompress(leggi(DOCUMENTI + "changelog.gz")).decode()
        if not changelog.startswith("dizionario (%s) " % versione):
            problemi.append("the changelog does not start with version %s: %r" % (versione, changelog[:80]))
        copyright = leggi(DOCUMENTI + "copyright").decode()
        if not (copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
                and "\nLicense: Expat\n Permission is hereby granted" in copyright):
            problemi.append("copyright is not in the machine-readable format with the Expat text")
    return problemi


def rpm(pacchetto, a, cartella):
    elenco = esegui(["rpm", "-qlp", pacchetto], text=True).stdout.split()
    problemi = ["%s missing from the package" % f for f in (PROGRAMMA, PAGINA, DOCUMENTI + ELENCO)
                if f not in elenco]
    campi = esegui(["rpm", "-qp", "--qf", "%{LICENSE}\n%{SUMMARY}\n%{PACKAGER}\n", pacchetto],
                   text=True).stdout.split("\n")
    if campi[0] != "MIT" or not campi[1] or not campi[2] or "(none)" in campi[:3]:
        problemi.append("License, Summary or Packager wrong: %r" % campi[:3])
    return problemi


def rpmlint(pacchetto, a, cartella):
    r = esegui(["rpmlint", "-c", RPMLINT, pacchetto], text=True)
    print(r.stdout, end="")
    errori = set(re.findall(r"^\S+: E: (\S+)", r.stdout, re.M))
    return [] if not errori - ERRORI_ATTESI and "packages" in r.stdout else ["rpmlint: %s" % coda(r)]


def riproducibile(_, a, cartella):
    """Two builds from scratch, in directories of different names, with the
    time of the last commit as SOURCE_DATE_EPOCH, give the same .deb."""
    r = esegui(["git", "-C", a.sorgente, "log", "-1", "--format=%ct"], text=True)
    if r.returncode != 0 or not r.stdout.strip():
        salta("%s is not a git checkout: SOURCE_DATE_EPOCH is taken from its last commit" % a.sorgente)
    ambiente = dict(os.environ, SOURCE_DATE_EPOCH=r.stdout.strip())

    def costruisci(volta):
        costruzione = os.path.join(cartella, ("prima", "seconda-costruzione")[volta])
        passi = [[a.cmake, "-S", a.sorgente, "-B", costruzione, "-DBUILD_TESTING=OFF",
                  "-DCMAKE_CXX_COMPILER=" + a.compilatore],
                 [a.cmake, "--build", costruzione]]
        for passo in passi:
            r = esegui(passo, env=ambiente, text=True)
            if r.returncode != 0:
                return None, "%s failed: %s" % (passo[1], coda(r))
        return impacchetta(a.cpack, costruzione, "DEB", os.path.join(costruzione, "pacchetto"), env=ambiente)

    return fatto_due_volte(costruisci, "the .deb")[0]


def pagina_attesa(a):
    """The page's name in a download, where the build ships one."""
    return ("dizionario.html",) if a.pagina else ()


def pagina_diversa(a, cartella):
    """Problems unless the page in the unpacked `cartella` is the build's."""
    if not a.pagina:
        return []
    with open(a.pagina, "rb") as f, open(os.path.join(cartella, "dizionario.html"), "rb") as g:
        return [] if f.read() == g.read() else ["dizionario.html is not the page %s" % a.pagina]


def zip(pacchetto, a, cartella):
    """One folder named like the ZIP, holding the program, the license and
    the README as Windows text files; the program in it runs the example."""
    cima = "dizionario-%s-win64" % a.versione
    if os.path.basename(pacchetto) != cima + ".zip":
        return ["the ZIP is named %s, not %s.zip" % (os.path.basename(pacchetto), cima)]
    with zipfile.ZipFile(pacchetto) as archivio:
        nomi = sorted(n for n in archivio.namelist() if not n.endswith("/"))
        attesi = sorted(cima + "/" + f for f in ("dizionario.exe", "LICENSE.txt", "README.txt", ELENCO)
                        + pagina_attesa(a))
        if nomi != attesi:
            return ["the ZIP holds %r, not %r" % (nomi, attesi)]
        archivio.extractall(cartella)
    problemi = pagina_diversa(a, os.path.join(cartella, cima))
    for nome, origine in (("LICENSE.txt", "LICENSE"), ("README.txt", "README.md")):
        atteso = open(os.path.join(a.sorgente, origine), "rb").read().replace(b"\n", b"\r\n")
        if open(os.path.join(cartella, cima, nome), "rb").read() != atteso:
            problemi.append("%s is not %s with CRLF line breaks" % (nome, origine))
    r = esegui(a.emulatore + [os.path.join(cartella, cima, "dizionario.exe")], input=ESEMPIO_INGRESSO, attesa=120)
    return problemi + ["the program in the ZIP: " + p for p in esito(r, ESEMPIO_USCITA, windows=True)]


def tgz(_, a, cartella):
    """One folder named like the tarball, holding the program, its manual
    page, the license and the README; made again once the built files are
    touched, the same bytes; the program in it runs the example."""
    ambiente = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")

    def fai(volta):
        for fatto in ("dizionario", "dizionario.1"):
            os.utime(os.path.join(a.costruzione, fatto))
        return impacchetta(a.cpack, a.costruzione, "TGZ", os.path.join(cartella, str(volta)), env=ambiente)

    problemi, pacchetto = fatto_due_volte(fai, "the tarball")
    if not pacchetto:
        return problemi
    cima = os.path.basename(pacchetto)[:-len(".tar.gz")]
    if not re.fullmatch(r"dizionario-%s-linux-(x86_64|aarch64)" % re.escape(a.versione), cima):
        return problemi + ["the tarball is named %s" % os.path.basename(pacchetto)]
    with tarfile.open(pacchetto) as archivio:
        nomi = sorted(m.name for m in archivio.getmembers() if not m.isdir())
        attesi = sorted(cima + "/" + f for f in ("dizionario", "dizionario.1", "LICENSE", "README.md", ELENCO)
                        + pagina_attesa(a))
        if nomi != attesi:
            return problemi + ["the tarball holds %r, not %r" % (nomi, attesi)]
        archivio.extractall(cartella)
    problemi += pagina_diversa(a, os.path.join(cartella, cima))
    r = esegui(a.emulatore + [os.path.join(cartella, cima, "dizionario")], input=ESEMPIO_INGRESSO, attesa=120)
    return problemi + ["the program in the tarball: " + p for p in esito(r, ESEMPIO_USCITA)]


# check: the package it looks at (None: it makes its own), and what it does
CONTROLLI = {
    "deb": ("DEB", deb),
    "lintian": ("DEB", lintian),
    "riproducibile": (None, riproducibile),
    "rpm": ("RPM", rpm),
    "rpmlint": ("RPM", rpmlint),
    "zip": ("ZIP", zip),
    "tgz": (None, tgz),
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("controllo", choices=sorted(CONTROLLI))
    p.add_argument("--emulatore", action="append", default=[], metavar="CMD")
    p.add_argument("--pagina", metavar="PAGE", help="the browser page the ZIP or the tarball must hold")
    for nome in ("cmake", "cpack", "sorgente", "costruzione", "versione", "compilatore"):
        p.add_argument(nome)
    a = p.parse_args()
    generatore, controllo = CONTROLLI[a.controllo]
    conteggio = Conteggio()
    def prova():
        with tempfile.TemporaryDirectory() as cartella:
            pacchetto, errore = impacchetta(a.cpack, a.costruzione, generatore, cartella) if generatore else (None, None)
            return [errore] if errore else controllo(pacchetto, a, cartella)
    conteggio.esito(a.controllo, prova)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
