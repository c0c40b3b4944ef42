"""Packages: the .deb passes lintian and holds what Debian asks for, the .rpm
passes rpmlint and holds the program and its page, and the .deb built twice,
in two build directories, comes out the same bytes.

usage: pacchetti.py CMAKE CPACK SOURCE_DIR BUILD_DIR VERSION CXX_COMPILER
"""
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

from comune import Conteggio

PROGRAMMA = "/usr/bin/dizionario"
PAGINA = "/usr/share/man/man1/dizionario.1.gz"
DOCUMENTI = "/usr/share/doc/dizionario/"
RPMLINT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging", "rpmlint.toml")
# rpmlint's errors that a package built here must have: signing is the
# distributor's business.
ERRORI_ATTESI = {"no-signature"}


def esegui(comando, **altro):
    return subprocess.run(comando, capture_output=True, text=True, timeout=600, **altro)


def testo(r):
    return (r.stdout + r.stderr)[-3000:]


def impacchetta(cpack, costruzione, generatore, cartella, **altro):
    """Makes one package into `cartella`; its path, or the reason it failed."""
    r = esegui([cpack, "-G", generatore, "--config", os.path.join(costruzione, "CPackConfig.cmake"),
                "-B", cartella], **altro)
    fatti = glob.glob(os.path.join(cartella, "*." + generatore.lower()))
    if r.returncode != 0 or len(fatti) != 1:
        return None, "cpack -G %s failed: %s" % (generatore, testo(r))
    return fatti[0], None


def mancano(*comandi):
    pacchetto = {"rpmbuild": "rpm"}
    return ["%s is missing (apt-get install %s)" % (c, pacchetto.get(c, c)) for c in comandi if not shutil.which(c)]


def deb(cpack, costruzione, cartella, versione, conteggio):
    pacchetto, errore = impacchetta(cpack, costruzione, "DEB", cartella)
    problemi = mancano("lintian") + ([errore] if errore else [])
    if problemi:
        conteggio.esito("pacchetto Debian", problemi)
        return
    elenco = esegui(["dpkg-deb", "-c", pacchetto]).stdout
    for f in (PROGRAMMA, PAGINA, DOCUMENTI + "copyright", DOCUMENTI + "changelog.gz"):
        if " ." + f + "\n" not in elenco:
            problemi.append("%s missing from the package" % f)
    for campo in ("Package", "Version", "Description", "Maintainer", "Section"):
        if not esegui(["dpkg-deb", "-f", pacchetto, campo]).stdout.strip():
            problemi.append("field %s is empty" % campo)
    if not problemi:
        problemi += contenuti_deb(pacchetto, versione)
    # Informational tags may stay; any warning or error fails.
    r = esegui(["lintian", "--fail-on", "error,warning", "--display-info", pacchetto])
    print(r.stdout, end="")
    if r.returncode != 0:
        problemi.append("lintian: status %d: %s" % (r.returncode, testo(r)))
    conteggio.esito("pacchetto Debian e lintian", problemi)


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


def rpm(cpack, costruzione, cartella, conteggio):
    problemi = mancano("rpmbuild", "rpmlint")
    if problemi:
        conteggio.esito("pacchetto RPM", problemi)
        return
    pacchetto, errore = impacchetta(cpack, costruzione, "RPM", cartella)
    if errore:
        conteggio.esito("pacchetto RPM", [errore])
        return
    elenco = esegui(["rpm", "-qlp", pacchetto]).stdout.split()
    problemi += ["%s missing from the package" % f for f in (PROGRAMMA, PAGINA) if f not in elenco]
    campi = esegui(["rpm", "-qp", "--qf", "%{LICENSE}\n%{SUMMARY}\n%{PACKAGER}\n", pacchetto]).stdout.split("\n")
    if campi[0] != "MIT" or not campi[1] or not campi[2] or "(none)" in campi[:3]:
        problemi.append("License, Summary or Packager wrong: %r" % campi[:3])
    r = esegui(["rpmlint", "-c", RPMLINT, pacchetto])
    print(r.stdout, end="")
    errori = set(re.findall(r"^\S+: E: (\S+)", r.stdout, re.M))
    if errori - ERRORI_ATTESI or "packages" not in r.stdout:
        problemi.append("rpmlint: %s" % testo(r))
    conteggio.esito("pacchetto RPM e rpmlint", problemi)


def riproducibile(cmake, cpack, sorgente, compilatore, cartella, conteggio):
    """Two builds from scratch, in directories of different names, with the
    time of the last commit as SOURCE_DATE_EPOCH, give the same .deb."""
    r = esegui(["git", "-C", sorgente, "log", "-1", "--format=%ct"])
    if r.returncode != 0 or not r.stdout.strip():
        conteggio.esito("pacchetto Debian riproducibile", ["no git history to take SOURCE_DATE_EPOCH from"])
        return
    ambiente = dict(os.environ, SOURCE_DATE_EPOCH=r.stdout.strip())
    pacchetti = []
    for nome in ("prima", "seconda-costruzione"):
        costruzione = os.path.join(cartella, nome)
        passi = [[cmake, "-S", sorgente, "-B", costruzione, "-DBUILD_TESTING=OFF",
                  "-DCMAKE_CXX_COMPILER=" + compilatore],
                 [cmake, "--build", costruzione]]
        for passo in passi:
            r = esegui(passo, env=ambiente)
            if r.returncode != 0:
                conteggio.esito("pacchetto Debian riproducibile", ["%s failed: %s" % (passo[1], testo(r))])
                return
        pacchetto, errore = impacchetta(cpack, costruzione, "DEB", os.path.join(costruzione, "pacchetto"), env=ambiente)
        if errore:
            conteggio.esito("pacchetto Debian riproducibile", [errore])
            return
        pacchetti.append(open(pacchetto, "rb").read())
    problemi = [] if pacchetti[0] == pacchetti[1] else [
        "the two .deb files differ (%d and %d bytes)" % (len(pacchetti[0]), len(pacchetti[1]))]
    conteggio.esito("pacchetto Debian riproducibile", problemi)


def main():
    cmake, cpack, sorgente, costruzione, versione, compilatore = sys.argv[1:7]
    conteggio = Conteggio()
    with tempfile.TemporaryDirectory() as cartella:
        deb(cpack, costruzione, os.path.join(cartella, "deb"), versione, conteggio)
        rpm(cpack, costruzione, os.path.join(cartella, "rpm"), conteggio)
        riproducibile(cmake, cpack, sorgente, compilatore, cartella, conteggio)
    conteggio.chiudi()


if __name__ == "__main__":
    main()
