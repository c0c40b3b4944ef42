// The page's console: runs the program, compiled to WebAssembly, with its
// standard input typed here and its standard output shown here.  The
// program runs in a worker made from this same script (programma.js), so
// that the page's thread only draws and takes keys: a long list neither
// freezes the page nor holds back what is typed, and a run stops at once,
// as a program at a terminal stops at Ctrl-C.  This part owns the run in
// progress and its history, hears what the run tells (esecuzione.js), and
// keeps the controls and the status line in step with it.
import { Annuncio } from "./annuncio.js";
import { CASELLA_FERMA, DOPO_IL_FIUME, DOPO_LA_FINESTRA, FIUME, LETTURA_DOPO } from "./limiti.js";
import { Comandi } from "./comandi.js";
import { Esecuzione } from "./esecuzione.js";
import { Schermo } from "./schermo.js";
import { Storia } from "./storia.js";
import { IN_LETTURA, LETTO_IN_PARTE, NON_LEGGIBILE, NON_PARTE, NON_UTF8, NUOVA, SALVATA, TERMINATA } from "./testi.js";

export function daBase64(base64) {
	return Uint8Array.from(atob(base64), c => c.charCodeAt(0));
}

// The page's elements, each named once.
function elementi(documento) {
	const id = nome => documento.getElementById(nome);
	return {
		schermo: id("uscita"), riga: id("ingresso"), stato: id("stato"), annuncio: id("annuncio"),
		fine: id("fine"), ferma: id("ferma"), elenco: id("elenco"), file: id("file"), nuova: id("nuova"),
		salva: id("salva"), tasti: id("tasti"),
	};
}

// The worker's script is this one, `copione`, by a URL made of it once.
// Under Trusted Types (the page's policy) a worker's URL must come from a
// policy of the page's: this one lets that URL through and nothing else.
function urlDelCopione(documento, copione) {
	const finestra = documento.defaultView;
	const url = URL.createObjectURL(new Blob([copione.textContent], { type: "text/javascript" }));
	const politica = finestra.trustedTypes?.createPolicy("dizionario", {
		createScriptURL: dato => {
			if (dato !== url)
				throw new TypeError("non è lo script della pagina: " + dato);
			return dato;
		},
	});
	return politica ? politica.createScriptURL(url) : url;
}

// Compiling may be forbidden (a security policy without 'wasm-unsafe-eval',
// or no WebAssembly at all): a rejected promise either way.
function compila(programma) {
	try {
		return WebAssembly.compile(daBase64(programma));
	} catch (errore) {
		return Promise.reject(errore);
	}
}

export class Pagina {
	// `copione` is the page's script; `programma` and `elenco`, the program
	// and the word list, in base64.
	constructor(documento, copione, programma, elenco) {
		this.documento = documento;
		this.el = elementi(documento);
		this.elenco = elenco;
		this.modulo = compila(programma);
		this.copione = urlDelCopione(documento, copione);
		this.schermo = new Schermo(this.el.schermo);
		this.annuncio = new Annuncio(this.el.annuncio);
		this.codifica = new TextEncoder();
		this.esecuzione = null;  // the run in progress, or the last
		this.storia = new Storia();  // the lines typed on the page, for the arrow keys, in every run
		this.avvisoDiLettura = "";  // what the status line says of a file being read
		this.lettura = null;  // what it is to say of it: null till the file has been read a while
		this.battuto = -Infinity;  // when the box last changed, by performance.now()
		this.senzaProgramma = false;  // the program cannot run here
		this.fuocoAtteso = false;  // the focus waits for the window to be active
		this.fuocoDetto = -Infinity;  // when that focus will have been said, by performance.now()
	}

	avvia() {
		new Comandi(this).collega();
		this.nuovaEsecuzione();
	}

	// A new run goes on below the one before, as a terminal keeps what
	// scrolled past, under a line of the page's own.
	nuovaEsecuzione() {
		if (this.esecuzione)
			this.schermo.eco((this.schermo.aCapo ? "" : "\n") + NUOVA + "\n", "pagina");
		else
			this.schermo.pulisci();
		this.el.stato.textContent = "";
		delete this.documento.body.dataset.stato;
		this.esecuzione = new Esecuzione(() => new Worker(this.copione), this);
		this.storia.riparti();
		// The box, emptied of what a stop left there, takes the focus before
		// the button that had it is disabled.
		this.el.riga.value = "";
		this.el.riga.disabled = false;
		this.el.riga.focus();
		this.aggiornaBottoni();
		this.esecuzione.avvia(this.modulo);
	}

	// A word list goes first, as with `cat LIST -`: only before anything is
	// typed, and one at a time.  The controls are disabled in the page as it
	// comes, for a browser that does not run its script.  A new run is
	// offered only once this one has ended: the end of input is not the end
	// of the run, which a file still being read goes on with.  Its button is
	// disabled meanwhile, not hidden: hidden while it held the focus, it
	// took with it, for Orca, the focus given the box in the same turn.
	// While the focus waits for the window (`scegli`), nothing changes.
	aggiornaBottoni() {
		if (this.fuocoAtteso)
			return;
		const { el, esecuzione } = this, attiva = esecuzione && !esecuzione.finito;
		el.riga.disabled = el.fine.disabled = !attiva;
		el.elenco.disabled = el.file.disabled = !attiva || esecuzione.inviato || esecuzione.fileInCoda();
		el.ferma.disabled = !esecuzione || esecuzione.terminata;
		el.nuova.disabled = !esecuzione?.terminata || this.senzaProgramma;
		el.salva.disabled = false;
	}

	// Text typed, handed over, and echoed as a terminal echoes it: at once,
	// or where the program comes to it (esecuzione.js).
	invia(testo) {
		this.esecuzione.dai(this.codifica.encode(testo), testo);
		this.aggiornaBottoni();
	}

	chiudiInput() {
		this.esecuzione.chiudi();
		this.aggiornaBottoni();
	}

	// A list goes only before anything else: its controls are disabled
	// then, but for a while after a file dialog (`scegli`).
	daiElenco() {
		if (this.esecuzione.inviato)
			return;
		this.esecuzione.dai(daBase64(this.elenco));
		this.aggiornaBottoni();
		this.focalizza();
	}

	// A file chosen in a dialog comes while the dialog's window is active,
	// and Orca hears of the page's window late: told of the box's focus
	// before, it left browse mode on, and took the letters typed next for
	// its own keys.  The box then takes the focus once the window has been
	// active DOPO_LA_FINESTRA ms, and the controls are disabled only after:
	// the one with the focus, disabled, gave it to the document, where Orca
	// put it on the box unsaid.  What is read out waits for the focus to
	// have been said: said with it, Orca drops it.
	scegli(file) {
		if (this.esecuzione.inviato)
			return;
		this.esecuzione.scegli(file);
		if (this.documento.hasFocus()) {
			this.focalizza();
			this.aggiornaBottoni();
			return;
		}
		this.fuocoAtteso = true;
		this.documento.defaultView.addEventListener("focus", () => setTimeout(() => {
			this.fuocoAtteso = false;
			this.fuocoDetto = performance.now() + DOPO_IL_FIUME;
			this.focalizza();
			this.aggiornaBottoni();
			this.leggi();
		}, DOPO_LA_FINESTRA), { once: true });
	}

	// The focus where typing goes: the box, or where it is disabled the
	// screen, never the page's body, which takes no key.
	focalizza() {
		if (this.el.riga.disabled)
			this.el.schermo.focus({ preventScroll: true });
		else
			this.el.riga.focus();
	}

	// What the page itself has to say goes where the program's output is,
	// marked, and into the status line, which reads it out.
	avvisa(testo) {
		this.schermo.eco(testo + "\n", "errore");
		this.schermo.disegna();
		this.el.stato.textContent = testo;
	}

	// What the run tells (esecuzione.js).  What the program writes is shown,
	// and read out at the next wait.
	scritto(testo, errore) {
		this.annuncio.raccogli(testo);
		this.schermo.eco(testo, errore ? "errore" : "", false);
	}

	eco(testo) {
		this.schermo.eco(testo);
	}

	// F1: the whole key help, read out now, as the page shows it.
	aiuto() {
		this.annuncio.dici(this.el.tasti.textContent);
	}

	attende() {
		this.schermo.disegna();
		this.leggi();
	}

	// What the program wrote since the last input, read out: later where
	// the screen has just made a flood of blocks, or the box has just
	// taken the focus after a dialog, which Orca is to say first; not
	// while that focus waits for the window.
	leggi() {
		if (!this.fuocoAtteso)
			this.annuncio.annuncia(this.schermo.blocchiFatti() > FIUME || performance.now() < this.fuocoDetto);
	}

	// Said once the file has been read for LETTURA_DOPO ms, and then again
	// only as it changes: a status line is read out at each change, and a
	// screen reader would say "0 %" of a short list once it was loaded.
	inLettura(nome, letti, totale, righe) {
		const testo = IN_LETTURA(nome, letti, totale, righe);
		if (this.lettura === null) {
			this.lettura = { testo, attesa: setTimeout(() => this.diLettura(), LETTURA_DOPO) };
			return;
		}
		this.lettura.testo = testo;
		if (!this.lettura.attesa)
			this.diLettura();
	}

	diLettura() {
		this.lettura.attesa = null;
		if (this.el.stato.textContent !== this.lettura.testo)
			this.avvisoDiLettura = this.el.stato.textContent = this.lettura.testo;
	}

	fileDato() {
		this.finitaLettura();
		this.aggiornaBottoni();
	}

	fileIlleggibile(nome, dati, totale) {
		this.finitaLettura();
		this.avvisa(dati ? LETTO_IN_PARTE(nome, dati, totale) : NON_LEGGIBILE(nome));
		this.aggiornaBottoni();
	}

	// Said in the status line alone: on the screen it would stand after the
	// prompt that waits.
	nonUtf8(nome) {
		this.el.stato.textContent = NON_UTF8(nome);
	}

	// The session as a terminal's would be kept: the screen's text, as a
	// UTF-8 file the browser saves.
	salva() {
		this.schermo.disegna();
		const url = URL.createObjectURL(new Blob([this.el.schermo.textContent], { type: "text/plain;charset=utf-8" }));
		const collegamento = Object.assign(this.documento.createElement("a"), { href: url, download: SALVATA });
		collegamento.click();
		setTimeout(() => URL.revokeObjectURL(url), 60000);
	}

	// The status line's word on the file goes, unless something else was said since.
	finitaLettura() {
		clearTimeout(this.lettura?.attesa);
		this.lettura = null;
		if (this.el.stato.textContent === this.avvisoDiLettura)
			this.el.stato.textContent = "";
	}

	nonParte(errore) {
		console.error(errore);
		this.senzaProgramma = true;
		this.aggiornaBottoni();
		this.avvisa(NON_PARTE);
		this.documento.body.dataset.stato = "non-avviato";
	}

	terminata(codice, parziale) {
		this.finitaLettura();
		this.schermo.disegna();
		this.leggi();
		this.el.stato.textContent = TERMINATA(codice) + (parziale ? " " + parziale : "");
		this.documento.body.dataset.stato = codice;
		this.el.nuova.disabled = this.senzaProgramma;
		// The focus goes where a key does nothing (a held Enter must not
		// start a new run), and the box is disabled, once the engine has
		// told of the box's last change: Firefox tells of the caret of a box
		// that Enter emptied a frame late, and Orca, hearing of it once the
		// focus had gone, took the box for focused again.
		// Firefox tells of what was typed in the box in a batch, which may
		// come after the focus has gone: the focus leaves a box typed into
		// only once it has been still for CASELLA_FERMA ms.
		// A new run started meanwhile keeps its own.
		const finita = this.esecuzione;
		const attesa = Math.max(0, this.battuto + CASELLA_FERMA - performance.now());
		const sposta = () => {
			if (this.esecuzione !== finita)
				return;
			this.aggiornaBottoni();
			this.el.schermo.focus({ preventScroll: true });
		};
		requestAnimationFrame(() => requestAnimationFrame(() => attesa ? setTimeout(sposta, attesa) : sposta()));
	}
}
