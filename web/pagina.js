// The page's console: runs the program, compiled to WebAssembly, with its
// standard input typed here and its standard output shown here.  The program
// reads by blocking; asyncify (binaryen) lets it wait for the next line: a
// read with nothing to give unwinds the program, and a line that arrives
// rewinds it into the same read.  The page's own texts are in Italian, as the
// program's are.  (Strict mode is set at the top of the page's script, before
// the constants the build puts there.)

const SUCCESSO = 0, EBADF = 8, ENOSYS = 52, ESPIPE = 70;
const SROTOLA = 1, RIAVVOLGE = 2;  // asyncify's states
const PILA = 65536;  // bytes at the C stack's bottom for the unwound stack
// The scrollback, as a terminal keeps one: the screen keeps the last this many
// characters of the dialogue, which always hold the last answer and the
// prompt; what scrolls out above them is gone.
const SCHERMO_MASSIMO = 250000;
const ANNUNCIO_MASSIMO = 200;  // characters of a line read out
const NON_PARTE = "Il programma non si avvia: questo browser non ha potuto eseguire il suo WebAssembly.";
const NON_LEGGIBILE = nome => "Impossibile leggere il file «" + nome + "»: non è stato dato al programma.";
const IN_LETTURA = nome => "Lettura del file «" + nome + "»…";
const TERMINATA = codice => "Esecuzione terminata, stato di uscita " + codice + ".";
const NUOVA = "— Nuova esecuzione —";
const IN_CORSO = "Il programma sta ancora girando: uscendo, la sessione va persa.";
const TAGLIATA = (tenuti, dati) => "La casella tiene solo " + tenuti + " dei " + dati + " caratteri incollati: la riga è tagliata.";

const schermo = document.getElementById("uscita");
const riga = document.getElementById("ingresso");
const bottoni = {
	fine: document.getElementById("fine"),
	elenco: document.getElementById("elenco"),
	file: document.getElementById("file"),
	nuova: document.getElementById("nuova"),
};
const stato = document.getElementById("stato");
const annuncio = document.getElementById("annuncio");
const codifica = new TextEncoder();

function Byte(base64) {
	return Uint8Array.from(atob(base64), c => c.charCodeAt(0));
}

class Uscita {
	constructor(codice) {
		this.codice = codice;
	}
}

let esecuzione = null;  // the run in progress

// One run of the program: its own instance, an empty dictionary, the input
// not yet taken, and whether the input has ended.  The input is a queue of
// places, each taken in the order the user gave it: a file still being read
// holds its place, and what is typed meanwhile waits behind it.
class Esecuzione {
	constructor() {
		this.coda = [];  // [{ byte }], byte null while a file is read
		this.finito = false;  // the input has ended
		this.terminata = false;  // the program has ended: the run has
		this.inviato = false;
		this.risveglia = null;
		this.testi = { 1: new TextDecoder("utf-8"), 2: new TextDecoder("utf-8") };
		this.storia = new Storia();
	}

	invia(byte) {
		this.riempi(this.prenota(), byte);
	}

	// A place in the queue for bytes still to come.
	prenota() {
		const posto = { byte: null };
		this.coda.push(posto);
		return posto;
	}

	// Nothing to give is not given: a read of 0 bytes is the end of input.
	riempi(posto, byte) {
		if (byte && byte.length) {
			posto.byte = byte;
			this.inviato = true;
		} else {
			this.coda.splice(this.coda.indexOf(posto), 1);
		}
		this.sveglia();
	}

	inLettura() {
		return this.coda.some(posto => !posto.byte);
	}

	// Bytes at the head of the queue, ready to be read.
	pronto() {
		return this.coda.length > 0 && this.coda[0].byte !== null;
	}

	// A read can be answered: with bytes, or with the end of input.
	leggibile() {
		return this.pronto() || (this.finito && !this.coda.length);
	}

	// The end of input comes after everything in the queue.
	chiudi() {
		this.inviato = true;
		this.finito = true;
		this.sveglia();
	}

	sveglia() {
		if (this.risveglia && this.leggibile())
			this.risveglia();
	}

	vista() {
		return new DataView(this.memoria.buffer);
	}

	// The WASI calls the program makes: input from this.coda, output to the
	// screen; nothing else exists.
	importazioni() {
		return { wasi_snapshot_preview1: {
			fd_read: (fd, vettori, quanti, letti) => this.leggi(fd, vettori, quanti, letti),
			fd_write: (fd, vettori, quanti, scritti) => this.scrivi(fd, vettori, quanti, scritti),
			fd_close: () => SUCCESSO,
			fd_seek: () => ESPIPE,
			poll_oneoff: () => ENOSYS,
			proc_exit: codice => { throw new Uscita(codice); },
		} };
	}

	leggi(fd, vettori, quanti, letti) {
		if (fd !== 0)
			return EBADF;
		const e = this.istanza.exports;
		if (e.asyncify_get_state() === RIAVVOLGE) {
			e.asyncify_stop_rewind();
		} else if (!this.leggibile()) {
			e.asyncify_start_unwind(this.dati);
			return SUCCESSO;
		}
		const m = this.vista();
		let totale = 0;
		for (let i = 0; i < quanti && this.pronto(); i++) {
			const dove = m.getUint32(vettori + 8 * i, true), spazio = m.getUint32(vettori + 8 * i + 4, true);
			let fatto = 0;
			while (fatto < spazio && this.pronto()) {
				const pezzo = this.coda[0].byte;
				const parte = Math.min(pezzo.length, spazio - fatto);
				new Uint8Array(this.memoria.buffer, dove + fatto, parte).set(pezzo.subarray(0, parte));
				fatto += parte;
				if (parte === pezzo.length)
					this.coda.shift();
				else
					this.coda[0].byte = pezzo.subarray(parte);
			}
			totale += fatto;
		}
		m.setUint32(letti, totale, true);
		return SUCCESSO;
	}

	scrivi(fd, vettori, quanti, scritti) {
		if (fd !== 1 && fd !== 2)
			return EBADF;
		const m = this.vista();
		let totale = 0;
		for (let i = 0; i < quanti; i++) {
			const dove = m.getUint32(vettori + 8 * i, true), lunghezza = m.getUint32(vettori + 8 * i + 4, true);
			mostra(this.testi[fd].decode(new Uint8Array(this.memoria.buffer, dove, lunghezza), { stream: true }), fd === 2);
			totale += lunghezza;
		}
		m.setUint32(scritti, totale, true);
		return SUCCESSO;
	}

	// The exit status: the program's, or 134 where it trapped.
	async esegui(modulo) {
		this.istanza = await WebAssembly.instantiate(modulo, this.importazioni());
		this.memoria = this.istanza.exports.memory;
		// asyncify keeps the unwound stack at the bottom of the program's C
		// stack, of 128 KiB, which starts just past its data and grows down
		// from its top; the program needs little of it.  Memory past the end
		// would be taken for the heap, which the allocator makes of all
		// there is when it starts.
		const e = this.istanza.exports;
		this.dati = (e.__data_end.value + 15) & ~15;
		this.vista().setUint32(this.dati, this.dati + 8, true);
		this.vista().setUint32(this.dati + 4, this.dati + PILA, true);
		try {
			for (;;) {
				e._start();
				if (e.asyncify_get_state() !== SROTOLA)
					return 0;
				e.asyncify_stop_unwind();
				disegna();
				annuncia();
				await new Promise(fatto => { this.risveglia = fatto; });
				this.risveglia = null;
				e.asyncify_start_rewind(this.dati);
			}
		} catch (errore) {
			if (errore instanceof Uscita)
				return errore.codice;
			mostra("\n" + errore.message + "\n", true);
			return 134;
		} finally {
			for (const fd of [1, 2])
				mostra(this.testi[fd].decode(), fd === 2);
			disegna();
			annuncia();
		}
	}
}

// The lines typed in this run, for the arrow keys, as readline keeps them:
// up goes back to older ones, down forward to the line being typed.
class Storia {
	constructor() {
		this.righe = [];
		this.qui = 0;
		this.bozza = "";
	}

	aggiungi(testo) {
		if (testo && testo !== this.righe[this.righe.length - 1])
			this.righe.push(testo);
		this.riparti();
	}

	// After any line is handed over, ↑ starts again from the newest.
	riparti() {
		this.qui = this.righe.length;
		this.bozza = "";
	}

	// The line to show after a step back (-1) or forward (+1), or null.
	passo(verso, attuale) {
		const dove = this.qui + verso;
		if (dove < 0 || dove > this.righe.length)
			return null;
		if (this.qui === this.righe.length)
			this.bozza = attuale;
		this.qui = dove;
		return dove === this.righe.length ? this.bozza : this.righe[dove];
	}
}

// What is written goes to the screen in batches: at each wait for input, at
// the end, or at the next frame, never at each write, so that showing a byte
// costs the same whatever came before.
let daMostrare = [];  // [text, its class: "errore", "pagina" or ""]
let inAttesa = 0;  // characters in daMostrare
let mostrati = 0;  // characters on the screen
let aCapo = true;  // the screen ends with a line break, or is empty
let nuovi = "";  // what the program wrote since the last input, to read out
let prenotato = false;  // a frame will show what waits

// What the program writes: shown, and read out at the next wait.
function mostra(testo, errore) {
	// Only the end of a long write can be read out: no copy of the rest.
	nuovi = (nuovi + testo.slice(-4 * ANNUNCIO_MASSIMO)).slice(-4 * ANNUNCIO_MASSIMO);
	eco(testo, errore ? "errore" : "");
}

// Shown, and not read out: a screen reader reads what the user types
// already, and the page's notices are read in the status line.
function eco(testo, classe = "") {
	if (!testo)
		return;
	daMostrare.push([testo, classe]);
	inAttesa += testo.length;
	aCapo = testo.endsWith("\n");
	// Text that would scroll out at once is not laid out at all.
	while (inAttesa - daMostrare[0][0].length >= SCHERMO_MASSIMO)
		inAttesa -= daMostrare.shift()[0].length;
	if (!prenotato) {
		prenotato = true;
		requestAnimationFrame(disegna);
	}
}

// The screen is a column of blocks of about BLOCCO characters, each laid
// out on its own and, out of view, not at all (content-visibility, in
// pagina.css): what comes at the end lays out its own block, not the whole
// scrollback, which made an Enter take a tenth of a second or more once the
// screen was full.  The blocks are inline-level, so that the screen stays
// one text, selected and copied with no line break between blocks.
const BLOCCO = 2000;
let ultimo = null;  // the block written to
let nelBlocco = 0;  // characters in it

// Where a piece of `testo` from `i` may end, with `manca` characters still
// to fill the block: at the text's end; past what fills the block, after a
// line break, else after a prompt's ": ", else where it is full twice over;
// never inside a character.
function taglio(testo, i, manca) {
	const da = i + Math.max(manca, 0);
	if (da >= testo.length)
		return testo.length;
	const limite = Math.min(testo.length, da + BLOCCO), finestra = testo.slice(da, limite);
	for (const segno of ["\n", ": "]) {
		const dove = finestra.indexOf(segno);
		if (dove >= 0)
			return da + dove + segno.length;
	}
	return (testo.charCodeAt(limite) & 0xfc00) === 0xdc00 ? limite + 1 : limite;
}

function aggiungi(testo, classe) {
	for (let i = 0; i < testo.length;) {
		if (!ultimo || nelBlocco >= BLOCCO) {
			ultimo = document.createElement("span");
			ultimo.className = "blocco";
			nelBlocco = 0;
			schermo.append(ultimo);
		}
		const fine = taglio(testo, i, BLOCCO - nelBlocco), pezzo = testo.slice(i, fine);
		if (classe) {
			const parte = document.createElement("span");
			parte.className = classe;
			parte.textContent = pezzo;
			ultimo.append(parte);
		} else {
			ultimo.append(pezzo);
		}
		nelBlocco += pezzo.length;
		i = fine;
	}
	mostrati += testo.length;
}

// Never half a character: a pair of UTF-16 units goes whole.
function oltre(testo, via) {
	return via < testo.length && (testo.charCodeAt(via) & 0xfc00) === 0xdc00 ? via + 1 : via;
}

function disegna() {
	prenotato = false;
	if (!daMostrare.length)
		return;
	// Where what comes fills the scrollback alone, the screen's text goes,
	// and so does the start of what comes, unlaid out.
	let salta = inAttesa - SCHERMO_MASSIMO;
	if (salta > 0) {
		schermo.textContent = "";
		ultimo = null;
		mostrati = 0;
	}
	for (const [testo, classe] of daMostrare) {
		const via = salta > 0 ? oltre(testo, Math.min(salta, testo.length)) : 0;
		salta -= via;
		aggiungi(via ? testo.slice(via) : testo, classe);
	}
	daMostrare = [];
	inAttesa = 0;
	accorcia();
	schermo.scrollTop = schermo.scrollHeight;
}

// The screen's oldest characters go, down to the scrollback's size: whole
// blocks, then the start of the first.
function accorcia() {
	while (mostrati > SCHERMO_MASSIMO) {
		const primo = schermo.firstChild, lunghezza = primo.textContent.length;
		if (mostrati - lunghezza >= SCHERMO_MASSIMO) {
			primo.remove();
			mostrati -= lunghezza;
			if (primo === ultimo)
				ultimo = null;
			continue;
		}
		const parte = primo.firstChild, testo = parte.textContent;
		const via = oltre(testo, Math.min(testo.length, mostrati - SCHERMO_MASSIMO));
		if (via === testo.length)
			parte.remove();
		else
			parte.textContent = testo.slice(via);
		mostrati -= via;
	}
}

// A screen reader hears, at each wait for input, what came since the last
// input, once: the last line the program ended (the answer) and the prompt
// it waits at, never a whole loaded list; each up to its last
// ANNUNCIO_MASSIMO characters.
function annuncia() {
	if (!nuovi)
		return;
	const righe = nuovi.split("\n");
	righe.push(ultimoPrompt(righe.pop()));
	nuovi = "";
	annuncio.textContent = righe.slice(-2).map(r => r.slice(-ANNUNCIO_MASSIMO).trim()).filter(r => r).join("\n");
}

// A list loaded in one go leaves its prompts on one line; every prompt ends
// in ": ", and a word holds no blank, so the last such piece is the prompt
// that waits.
function ultimoPrompt(riga) {
	const inizio = riga.lastIndexOf(": ", riga.length - 3);
	return inizio < 0 ? riga : riga.slice(inizio + 2);
}

// A word list goes first, as with `cat LIST -`: only before anything is
// typed, and one at a time.  The controls are disabled in the page as it
// comes, for a browser that does not run its script.
// A new run is offered only once this one has ended: the end of input is
// not the end of the run, which a file still being read goes on with.
function aggiornaBottoni() {
	const attiva = esecuzione && !esecuzione.finito;
	riga.disabled = bottoni.fine.disabled = !attiva;
	bottoni.elenco.disabled = bottoni.file.disabled = !attiva || esecuzione.inviato || esecuzione.inLettura();
	bottoni.nuova.hidden = !esecuzione?.terminata;
}

function invia(testo) {
	eco(testo);  // as a terminal echoes it
	esecuzione.invia(codifica.encode(testo));
	aggiornaBottoni();
}

// What is typed in the box, handed over without a line break.
function consegna() {
	if (riga.value !== "")
		invia(riga.value);
	riga.value = "";
	esecuzione.storia.riparti();
}

// The end of input, after what is typed: nothing typed is lost.
function fineInput() {
	consegna();
	esecuzione.chiudi();
	aggiornaBottoni();
}

function mandaRiga(testo) {
	esecuzione.storia.aggiungi(testo);
	invia(testo + "\n");
}

// While an input method composes, Enter and the arrows are its own.
let componendo = false;
riga.addEventListener("compositionstart", () => { componendo = true; });
riga.addEventListener("compositionend", () => { componendo = false; });

riga.form.addEventListener("submit", evento => {
	evento.preventDefault();
	if (componendo)
		return;
	mandaRiga(riga.value);
	riga.value = "";
});

// A paste is taken here, whole, as a terminal takes it: each line it ends
// is handed over, and what follows the last line break stays in the box.
// Left to the engine, a box drops line breaks, gluing two words into one,
// and WebKit's keeps 524,288 characters of it; a box that still cannot
// hold it all says so.
riga.addEventListener("paste", evento => {
	const testo = evento.clipboardData?.getData("text/plain");
	if (!testo)
		return;
	evento.preventDefault();
	const dopo = riga.value.slice(riga.selectionEnd);
	const righe = (riga.value.slice(0, riga.selectionStart) + testo).split(/\r\n|\r|\n/);
	const ultima = righe.pop();
	for (const r of righe)
		mandaRiga(r);
	riga.value = ultima + dopo;
	if (riga.value.length !== ultima.length + dopo.length)
		avvisa(TAGLIATA(riga.value.length, ultima.length + dopo.length));
	riga.setSelectionRange(ultima.length, ultima.length);
});

// Ctrl-D as at a terminal: on an empty line it ends the input; after some
// text it hands that text over without a line break.  The arrow keys walk
// the history.  Tab is a blank between words, as at a terminal; Shift-Tab
// leaves the box, and so does Tab right after Esc, so that no keyboard is
// trapped here.
let esc = false;
riga.addEventListener("keydown", evento => {
	const altri = evento.altKey || evento.metaKey;
	const dopoEsc = esc;
	esc = evento.key === "Escape";
	if (evento.isComposing || componendo)
		return;
	if (evento.key === "Tab" && !evento.shiftKey && !evento.ctrlKey && !altri && !dopoEsc) {
		evento.preventDefault();
		riga.setRangeText("\t", riga.selectionStart, riga.selectionEnd, "end");
	} else if (evento.ctrlKey && !altri && evento.key.toLowerCase() === "d") {
		evento.preventDefault();
		if (riga.value === "")
			fineInput();
		else
			consegna();
	} else if (!evento.ctrlKey && !altri && !evento.shiftKey && (evento.key === "ArrowUp" || evento.key === "ArrowDown")) {
		evento.preventDefault();
		const testo = esecuzione.storia.passo(evento.key === "ArrowUp" ? -1 : 1, riga.value);
		if (testo !== null) {
			riga.value = testo;
			riga.setSelectionRange(testo.length, testo.length);
		}
	}
});

bottoni.fine.addEventListener("click", () => {
	fineInput();
	riga.focus();
});

bottoni.elenco.addEventListener("click", () => {
	esecuzione.invia(Byte(ELENCO));
	aggiornaBottoni();
	riga.focus();
});

// A chosen file takes its place in the input at once: what is typed while
// it is read reaches the program after it.
bottoni.file.addEventListener("change", () => {
	const scelto = bottoni.file.files[0];
	bottoni.file.value = "";
	if (!scelto)
		return;
	leggiFile(esecuzione, scelto, esecuzione.prenota());
	aggiornaBottoni();
	riga.focus();
});

async function leggiFile(per, file, posto) {
	const avviso = IN_LETTURA(file.name);
	stato.textContent = avviso;
	let byte = null;
	try {
		byte = new Uint8Array(await file.arrayBuffer());
	} catch (errore) {
		console.error(errore);
	}
	if (per !== esecuzione)
		return;
	if (stato.textContent === avviso)
		stato.textContent = "";
	per.riempi(posto, byte);
	if (!byte)
		avvisa(NON_LEGGIBILE(file.name));
	aggiornaBottoni();
}

// What the page itself has to say goes where the program's output is,
// marked, and into the status line, which reads it out.
function avvisa(testo) {
	eco(testo + "\n", "errore");
	disegna();
	stato.textContent = testo;
}

// Compiling may be forbidden (a security policy without 'wasm-unsafe-eval',
// or no WebAssembly at all): a rejected promise either way.
function compila() {
	try {
		return WebAssembly.compile(Byte(PROGRAMMA));
	} catch (errore) {
		return Promise.reject(errore);
	}
}

const modulo = compila();

// A run that cannot start takes no input: there is no program to give it to.
function nonParte(errore) {
	console.error(errore);
	esecuzione.finito = true;
	aggiornaBottoni();
	bottoni.nuova.hidden = true;
	avvisa(NON_PARTE);
	document.body.dataset.stato = "non-avviato";
}

// A new run goes on below the one before, as a terminal keeps what
// scrolled past, under a line of the page's own.
function separa() {
	eco((aCapo ? "" : "\n") + NUOVA + "\n", "pagina");
}

async function nuovaEsecuzione() {
	if (esecuzione) {
		separa();
	} else {
		schermo.textContent = "";
		ultimo = null;
	}
	stato.textContent = "";
	delete document.body.dataset.stato;
	esecuzione = new Esecuzione();
	aggiornaBottoni();
	riga.focus();
	let codice;
	try {
		codice = await esecuzione.esegui(await modulo);
	} catch (errore) {
		nonParte(errore);
		return;
	}
	esecuzione.finito = esecuzione.terminata = true;
	stato.textContent = TERMINATA(codice);
	document.body.dataset.stato = codice;
	aggiornaBottoni();
	// Where a key does nothing: a held Enter must not start a new run.
	schermo.focus({ preventScroll: true });
}

// Leaving the page would lose a run that holds what the user gave it: the
// browser asks first, where it lets a page ask.
addEventListener("beforeunload", evento => {
	if (esecuzione?.inviato && !esecuzione.terminata) {
		evento.preventDefault();
		evento.returnValue = IN_CORSO;  // what older engines ask for
	}
});

bottoni.nuova.addEventListener("click", nuovaEsecuzione);
nuovaEsecuzione();
