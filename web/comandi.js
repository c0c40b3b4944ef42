// The controls and the keys: what the user does in the box, on the screen
// and with the buttons, turned into what the page does (pagina.js).  Keys
// as at a terminal: Enter hands a line over, Ctrl-D ends the input or hands
// over what is typed, Ctrl-C stops the run, the arrows walk the history,
// Tab is a blank between words; F1 reads the key help out.  As in a
// terminal's window, what is typed reaches the program wherever the user
// clicked in it: a key typed on the screen goes on in the box.
import { IN_CORSO, TAGLIATA } from "./testi.js";

export class Comandi {
	constructor(pagina) {
		this.pagina = pagina;
		this.el = pagina.el;
		this.componendo = false;  // an input method composes: Enter and the arrows are its own
		this.esc = false;  // the last key was Esc
	}

	collega() {
		const { riga, schermo, fine, ferma, elenco, file, nuova, salva } = this.el;
		riga.addEventListener("compositionstart", () => { this.componendo = true; });
		riga.addEventListener("compositionend", () => { this.componendo = false; });
		riga.form.addEventListener("submit", evento => this.invio(evento));
		riga.addEventListener("paste", evento => this.incolla(evento));
		riga.addEventListener("keydown", evento => this.tasto(evento));
		riga.addEventListener("input", () => { this.pagina.battuto = performance.now(); });
		schermo.addEventListener("keydown", evento => this.tastoSulloSchermo(evento));
		schermo.addEventListener("paste", evento => this.incollaSulloSchermo(evento));
		fine.addEventListener("click", () => this.fineInput());
		elenco.addEventListener("click", () => this.pagina.daiElenco());
		file.addEventListener("change", () => this.scelto());
		ferma.addEventListener("click", () => this.interrompi());
		nuova.addEventListener("click", () => this.pagina.nuovaEsecuzione());
		salva.addEventListener("click", () => this.pagina.salva());
		this.pagina.documento.defaultView.addEventListener("beforeunload", evento => this.uscendo(evento));
	}

	// What is typed in the box, handed over without a line break.
	consegna() {
		const { riga } = this.el;
		if (riga.value !== "")
			this.pagina.invia(riga.value);
		riga.value = "";
		this.pagina.storia.riparti();
	}

	// The end of input, after what is typed: nothing typed is lost.  The
	// box is disabled then: the focus goes to the screen, where Ctrl-C still
	// stops a run whose file is still read.
	fineInput() {
		this.consegna();
		this.pagina.chiudiInput();
		this.pagina.focalizza();
	}

	mandaRiga(testo) {
		this.pagina.storia.ricorda(testo);
		this.pagina.invia(testo + "\n");
	}

	invio(evento) {
		evento.preventDefault();
		if (this.componendo || this.finita())
			return;
		this.mandaRiga(this.el.riga.value);
		this.el.riga.value = "";
	}

	// Ctrl-C, or the button: the run ends at once; what is typed in the box
	// stays on the screen, as a terminal shows a line cut short by ^C.  It
	// stays in the box too, disabled, until a new run empties it: emptied as
	// the focus leaves it, Firefox tells of its caret after the focus has
	// gone, and Orca takes the box for focused again.
	interrompi() {
		const { esecuzione, schermo } = this.pagina;
		if (esecuzione.terminata)
			return;
		schermo.eco(this.el.riga.value + "^C\n");
		esecuzione.ferma();
	}

	// A paste is taken here, whole, as a terminal takes it: the lines it ends
	// are handed over in one piece, as a file is, each kept in the history,
	// and what follows the last line break stays in the box.  Left to the
	// engine, a box drops line breaks, gluing two words into one, and
	// WebKit's keeps 524,288 characters of it; a box that still cannot hold
	// it all says so.
	incolla(evento) {
		const testo = evento.clipboardData?.getData("text/plain");
		if (!testo)
			return;
		evento.preventDefault();
		if (this.finita())
			return;
		const { riga } = this.el;
		const dopo = riga.value.slice(riga.selectionEnd);
		const righe = (riga.value.slice(0, riga.selectionStart) + testo).split(/\r\n|\r|\n/);
		const ultima = righe.pop();
		for (const r of righe)
			this.pagina.storia.ricorda(r);
		if (righe.length)
			this.pagina.invia(righe.join("\n") + "\n");
		riga.value = ultima + dopo;
		if (riga.value.length !== ultima.length + dopo.length)
			this.pagina.avvisa(TAGLIATA(riga.value.length, ultima.length + dopo.length));
		riga.setSelectionRange(ultima.length, ultima.length);
	}

	// A key in the box.  Tab is a blank between words; Shift-Tab leaves the
	// box, and so does Tab right after Esc, so that no keyboard is trapped
	// here.  With text selected in the box, Ctrl-C copies, as the browser
	// has it.  Page Up and Page Down, with Shift or not, scroll the screen;
	// Ctrl-L clears it as a terminal does, and Ctrl-K cuts the line from the
	// cursor, as readline does, where the browser would take the focus away
	// to its address bar or its search.
	tasto(evento) {
		const altri = evento.altKey || evento.metaKey, dopoEsc = this.esc, { riga } = this.el;
		this.esc = evento.key === "Escape";
		if (evento.isComposing || this.componendo)
			return;
		const ctrl = evento.ctrlKey && !altri, lettera = evento.key.toLowerCase();
		// The box keeps the focus a while after its run has ended
		// (CASELLA_FERMA), and takes nothing more: Tab and Esc still
		// leave it, Ctrl-C and Ctrl-A still copy and select, F1 still helps.
		if (this.finita() && !["Tab", "Escape", "F1"].includes(evento.key) && !(ctrl && "ac".includes(lettera))) {
			evento.preventDefault();
			return;
		}
		if (evento.key === "Tab" && !evento.shiftKey && !evento.ctrlKey && !altri && !dopoEsc)
			this.fatto(evento, () => riga.setRangeText("\t", riga.selectionStart, riga.selectionEnd, "end"));
		else if (ctrl && lettera === "c" && riga.selectionStart === riga.selectionEnd)
			this.fatto(evento, () => this.interrompi());
		else if (ctrl && lettera === "d")
			this.fatto(evento, () => this.ctrlD());
		else if (!evento.ctrlKey && !altri && !evento.shiftKey && (evento.key === "ArrowUp" || evento.key === "ArrowDown"))
			this.fatto(evento, () => this.freccia(evento.key === "ArrowUp" ? -1 : 1));
		else if (!evento.ctrlKey && !altri && (evento.key === "PageUp" || evento.key === "PageDown"))
			this.fatto(evento, () => this.pagina.schermo.scorri(evento.key === "PageUp" ? -1 : 1));
		else if (ctrl && lettera === "l")
			this.fatto(evento, () => this.pagina.schermo.sgombra());
		else if (ctrl && lettera === "k")
			this.fatto(evento, () => riga.setRangeText("", riga.selectionStart, riga.value.length, "end"));
		else if (this.f1(evento))
			this.fatto(evento, () => this.pagina.aiuto());
	}

	// A key on the screen.  Ctrl-C with nothing selected stops the run, as
	// in the box, and Ctrl-A selects the screen's text, not the page's; with
	// text selected Ctrl-C copies it.  While the box takes input, Ctrl-D
	// works as there, and a key that types (a character, Enter, Backspace)
	// or pastes (Ctrl-V) moves the focus to the box, where the engine then
	// puts it.  The keys that scroll stay the screen's.
	tastoSulloSchermo(evento) {
		const altri = evento.altKey || evento.metaKey, ctrl = evento.ctrlKey && !altri;
		const lettera = evento.key.toLowerCase(), { riga, schermo } = this.el;
		if (evento.isComposing)
			return;
		if (this.f1(evento))
			this.fatto(evento, () => this.pagina.aiuto());
		else if (ctrl && lettera === "c" && schermo.ownerDocument.getSelection().isCollapsed)
			this.fatto(evento, () => this.interrompi());
		else if (ctrl && lettera === "a")
			this.fatto(evento, () => schermo.ownerDocument.getSelection().selectAllChildren(schermo));
		else if (riga.disabled)
			return;
		else if (ctrl && lettera === "d")
			this.fatto(evento, () => this.ctrlD());
		else if ((ctrl && lettera === "v") ||
			(!evento.ctrlKey && !altri && (evento.key.length === 1 || ["Enter", "Backspace"].includes(evento.key))))
			riga.focus();
	}

	// A paste on the screen, from its menu, goes to the box, as one there.
	incollaSulloSchermo(evento) {
		if (this.el.riga.disabled)
			return;
		this.el.riga.focus();
		this.incolla(evento);
	}

	finita() {
		return Boolean(this.pagina.esecuzione?.terminata);
	}

	// F1 reads the key help out, in the box and on the screen, where a
	// browser would open its own.
	f1(evento) {
		return evento.key === "F1" && !evento.ctrlKey && !evento.altKey && !evento.metaKey && !evento.shiftKey;
	}

	// A key taken by the page, not the browser.
	fatto(evento, azione) {
		evento.preventDefault();
		azione();
	}

	// Ctrl-D as at a terminal: on an empty line it ends the input; after some
	// text it hands that text over without a line break.
	ctrlD() {
		if (this.el.riga.value === "")
			this.fineInput();
		else
			this.consegna();
	}

	freccia(verso) {
		const { riga } = this.el, testo = this.pagina.storia.passo(verso, riga.value);
		if (testo !== null) {
			riga.value = testo;
			riga.setSelectionRange(testo.length, testo.length);
		}
	}

	// A chosen file takes its place in the input at once: what is typed while
	// it is read reaches the program after it.
	scelto() {
		const { file } = this.el, scelto = file.files[0];
		file.value = "";
		if (scelto)
			this.pagina.scegli(scelto);
	}

	// Leaving the page would lose a run that holds what the user gave it: the
	// browser asks first, where it lets a page ask.
	uscendo(evento) {
		const { esecuzione } = this.pagina;
		if (esecuzione?.inviato && !esecuzione.terminata) {
			evento.preventDefault();
			evento.returnValue = IN_CORSO;  // what older engines ask for
		}
	}
}
