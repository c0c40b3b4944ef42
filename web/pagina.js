// The page's console: runs the program, compiled to WebAssembly, with its
// standard input typed here and its standard output shown here.  The
// program runs in a worker made from this same script, so that the page's
// thread only draws and takes keys: a long list neither freezes the page
// nor holds back what is typed, and a run stops at once, as a program at a
// terminal stops at Ctrl-C.  In the worker the program reads by blocking;
// asyncify (binaryen) lets it wait: a read with nothing to give unwinds the
// program, and what arrives rewinds it into the same read.  The page's own
// texts are in Italian, as the program's are.  (Strict mode is set at the
// top of the page's script, before the constants the build puts there.)

const SUCCESSO = 0, EBADF = 8, ENOSYS = 52, ESPIPE = 70;
const SROTOLA = 1, RIAVVOLGE = 2;  // asyncify's states
const PILA = 65536;  // bytes at the C stack's bottom for the unwound stack
// The scrollback, as a terminal keeps one: the screen keeps the last this many
// characters of the dialogue, which always hold the last answer and the
// prompt; what scrolls out above them is gone.
const SCHERMO_MASSIMO = 250000;
const ANNUNCIO_MASSIMO = 200;  // characters of a line read out
const BLOCCO_FILE = 8 << 20;  // bytes of a chosen file given at a time
const AVANTI = 2;  // blocks the program is given ahead of its reads
const OGNI = 50;  // milliseconds between the batches of a program that writes on
const INTERROTTA = 130;  // the status a shell gives a program ended by SIGINT
const NON_PARTE = "Il programma non si avvia: questo browser non ha potuto eseguire il suo WebAssembly.";
const NON_LEGGIBILE = nome => "Impossibile leggere il file «" + nome + "»: non è stato dato al programma.";
const IN_LETTURA = (nome, dati, totale) =>
	"Lettura del file «" + nome + "»: " + Math.floor(100 * dati / Math.max(totale, 1)) + " %…";
const TERMINATA = codice => "Esecuzione terminata, stato di uscita " + codice + ".";
const DATO_IN_PARTE = (nome, dati, totale) => "Del file «" + nome + "» il programma ha avuto " + dati + " byte di " + totale + ".";
const NUOVA = "— Nuova esecuzione —";
const IN_CORSO = "Il programma sta ancora girando: uscendo, la sessione va persa.";
const TAGLIATA = (tenuti, dati) => "La casella tiene solo " + tenuti + " dei " + dati + " caratteri incollati: la riga è tagliata.";

class Uscita {
	constructor(codice) {
		this.codice = codice;
	}
}

// Where to cut `testo` at `via` or just after, never inside a character:
// a pair of UTF-16 units goes whole.
function oltre(testo, via) {
	return via < testo.length && (testo.charCodeAt(via) & 0xfc00) === 0xdc00 ? via + 1 : via;
}

// In the worker: one run of the program, its own instance, an empty
// dictionary, the input given it and not yet read, and what it wrote and
// the page has not yet shown.
class Programma {
	constructor() {
		this.coda = [];  // Uint8Array blocks, in the order given
		this.inCoda = 0;  // bytes in this.coda
		this.chiesto = false;  // the page was asked for more
		this.finito = false;  // the input has ended
		this.risveglia = null;
		this.testi = { 1: new TextDecoder("utf-8"), 2: new TextDecoder("utf-8") };
		this.uscita = [];  // [text, whether standard error]
		this.inUscita = 0;  // characters in this.uscita
		this.mandata = performance.now();
	}

	// What the page gives: bytes, or the end of input, after the rest.
	ricevi(dati) {
		if (dati.byte) {
			this.coda.push(dati.byte);
			this.inCoda += dati.byte.length;
			this.chiesto = false;
		}
		if (dati.fine)
			this.finito = true;
		if (this.risveglia && this.leggibile())
			this.risveglia();
	}

	// A read can be answered: with bytes, or with the end of input.
	leggibile() {
		return this.coda.length > 0 || this.finito;
	}

	vista() {
		return new DataView(this.memoria.buffer);
	}

	// The WASI calls the program makes: input from this.coda, output to the
	// page; nothing else exists.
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
		for (let i = 0; i < quanti && this.coda.length; i++) {
			const dove = m.getUint32(vettori + 8 * i, true), spazio = m.getUint32(vettori + 8 * i + 4, true);
			let fatto = 0;
			while (fatto < spazio && this.coda.length) {
				const pezzo = this.coda[0];
				const parte = Math.min(pezzo.length, spazio - fatto);
				new Uint8Array(this.memoria.buffer, dove + fatto, parte).set(pezzo.subarray(0, parte));
				fatto += parte;
				if (parte === pezzo.length)
					this.coda.shift();
				else
					this.coda[0] = pezzo.subarray(parte);
			}
			totale += fatto;
		}
		this.inCoda -= totale;
		// Less than AVANTI blocks of a file left: the page sends the next
		// before the program has to wait for it, however busy the page's
		// thread is drawing.
		if (this.inCoda < AVANTI * BLOCCO_FILE && !this.chiesto) {
			this.chiesto = true;
			postMessage({ testi: [], ancora: true });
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
			this.mostra(this.testi[fd].decode(new Uint8Array(this.memoria.buffer, dove, lunghezza), { stream: true }), fd);
			totale += lunghezza;
		}
		m.setUint32(scritti, totale, true);
		// A program that writes on, loading a list, shows it as it goes.
		if (performance.now() - this.mandata >= OGNI)
			this.manda({});
		return SUCCESSO;
	}

	// What would scroll out of the page's screen at once is not even sent:
	// a loaded list writes megabytes of prompts.
	mostra(testo, fd) {
		if (!testo)
			return;
		this.uscita.push([testo, fd === 2]);
		this.inUscita += testo.length;
		while (this.inUscita - this.uscita[0][0].length >= SCHERMO_MASSIMO)
			this.inUscita -= this.uscita.shift()[0].length;
	}

	// What was written goes to the page, with `altro`: that the program
	// waits for input, or its exit status.
	manda(altro) {
		const troppo = this.inUscita - SCHERMO_MASSIMO;
		if (troppo > 0) {
			const [testo, errore] = this.uscita[0];
			this.uscita[0] = [testo.slice(oltre(testo, troppo)), errore];
		}
		postMessage({ testi: this.uscita, ...altro });
		this.uscita = [];
		this.inUscita = 0;
		this.mandata = performance.now();
	}

	// The exit status: the program's, or 134 where it trapped; or, where
	// the module cannot be instantiated (WebKit refuses it here, not at
	// compiling, under a policy without 'wasm-unsafe-eval'), why.
	async esegui(modulo) {
		try {
			this.istanza = await WebAssembly.instantiate(modulo, this.importazioni());
		} catch (errore) {
			postMessage({ nonParte: String(errore) });
			return;
		}
		let codice;
		try {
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
			for (;;) {
				e._start();
				if (e.asyncify_get_state() !== SROTOLA) {
					codice = 0;
					break;
				}
				e.asyncify_stop_unwind();
				this.manda({ attende: true });
				await new Promise(fatto => { this.risveglia = fatto; });
				this.risveglia = null;
				e.asyncify_start_rewind(this.dati);
			}
		} catch (errore) {
			if (errore instanceof Uscita) {
				codice = errore.codice;
			} else {
				this.mostra("\n" + errore.message + "\n", 2);
				codice = 134;
			}
		}
		for (const fd of [1, 2])
			this.mostra(this.testi[fd].decode(), fd);
		this.manda({ codice });
	}
}

// The worker's side: the module comes first, then the input.
function lavoratore() {
	let programma = null;
	onmessage = ({ data }) => {
		if (data.modulo) {
			programma = new Programma();
			programma.esegui(data.modulo);
		} else {
			programma.ricevi(data);
		}
	};
}

if (typeof document === "undefined")
	lavoratore();
else
	pagina();

function pagina() {
	const schermo = document.getElementById("uscita");
	const riga = document.getElementById("ingresso");
	const bottoni = {
		fine: document.getElementById("fine"),
		elenco: document.getElementById("elenco"),
		file: document.getElementById("file"),
		nuova: document.getElementById("nuova"),
		ferma: document.getElementById("ferma"),
	};
	const stato = document.getElementById("stato");
	const annuncio = document.getElementById("annuncio");
	const codifica = new TextEncoder();

	function Byte(base64) {
		return Uint8Array.from(atob(base64), c => c.charCodeAt(0));
	}

	// The worker's script is this one, by a URL made of it once.  Under
	// Trusted Types (the page's policy) a worker's URL must come from a
	// policy of the page's: this one lets that URL through and nothing else.
	const COPIONE = (() => {
		const url = URL.createObjectURL(new Blob([document.scripts[0].textContent], { type: "text/javascript" }));
		const politica = window.trustedTypes?.createPolicy("dizionario", {
			createScriptURL: dato => {
				if (dato !== url)
					throw new TypeError("non è lo script della pagina: " + dato);
				return dato;
			},
		});
		return politica ? politica.createScriptURL(url) : url;
	})();

	let esecuzione = null;  // the run in progress

	// One run, on the page's side: the worker that runs the program, and the
	// input in the order the user gave it, a queue of places.  A chosen file
	// holds its place while it is given, a block at a time, as the program
	// comes near the end of the blocks it has, and what is typed meanwhile
	// waits behind it.
	class Esecuzione {
		constructor() {
			this.coda = [];  // [{ byte } | { file, dati } | { fine }]
			this.finito = false;  // the input has ended
			this.terminata = false;  // the program has ended, or was stopped: the run has
			this.inviato = false;
			this.attende = false;  // the program waits for input it has not got
			this.ancora = false;  // the program has less than a block left to read
			this.inLetturaOra = false;  // a block of a file is being read
			this.storia = new Storia();
			this.lavoratore = null;
			this.fatto = new Promise(fatto => { this.finisci = fatto; });
		}

		// The worker, made from this script, gets the module first, then the
		// input; the exit status, once the run has ended.
		avvia(modulo) {
			this.lavoratore = new Worker(COPIONE);
			this.lavoratore.onmessage = ({ data }) => this.ricevi(data);
			this.lavoratore.onerror = evento => {
				evento.preventDefault();
				this.lavoratore.terminate();
				if (!this.terminata)
					nonParte(evento.message);
			};
			this.lavoratore.postMessage({ modulo });
			this.avanza();
			return this.fatto;
		}

		// Bytes typed, or a list; nothing to give is not given, since a read of
		// 0 bytes is the end of input.
		invia(byte) {
			if (!byte.length)
				return;
			this.inviato = true;
			this.coda.push({ byte });
			this.avanza();
		}

		scegli(file) {
			if (!file.size)
				return;
			this.inviato = true;
			this.coda.push({ file, dati: 0 });
			stato.textContent = IN_LETTURA(file.name, 0, file.size);
			this.avanza();
		}

		inLettura() {
			return this.coda.some(posto => posto.file);
		}

		// The end of input comes after everything in the queue.
		chiudi() {
			this.finito = true;
			this.coda.push({ fine: true });
			this.avanza();
		}

		// Hands the program what can go: everything up to a file, and the
		// file's next block once the program waits, or soon will.
		avanza() {
			if (!this.lavoratore)
				return;
			while (this.coda.length && !this.coda[0].file && !this.terminata) {
				const posto = this.coda.shift();
				this.attende = false;
				this.lavoratore.postMessage(posto.byte ? { byte: posto.byte } : { fine: true }, posto.byte ? [posto.byte.buffer] : []);
			}
			if (this.coda.length && (this.attende || this.ancora) && !this.inLetturaOra)
				this.dalFile(this.coda[0]);
		}

		// The next block of a file: its bytes, or null where it cannot be read.
		blocco(posto) {
			return posto.file.slice(posto.dati, posto.dati + BLOCCO_FILE).arrayBuffer()
				.then(letti => new Uint8Array(letti), errore => { console.error(errore); return null; });
		}

		// A block of the file; the next is read meanwhile, so that the
		// program waits for no read of the page's.
		async dalFile(posto) {
			const { file } = posto;
			const avviso = IN_LETTURA(file.name, posto.dati, file.size);
			stato.textContent = avviso;
			this.inLetturaOra = true;
			const byte = await (posto.prossimo ?? this.blocco(posto));
			posto.prossimo = null;
			this.inLetturaOra = false;
			if (this !== esecuzione || this.terminata)
				return;
			if (stato.textContent === avviso)
				stato.textContent = "";
			if (!byte || !byte.length) {
				this.coda.shift();
				if (!byte)
					avvisa(NON_LEGGIBILE(file.name));
				aggiornaBottoni();
			} else {
				posto.dati += byte.length;
				if (posto.dati >= file.size) {
					this.coda.shift();
					aggiornaBottoni();
				} else {
					stato.textContent = IN_LETTURA(file.name, posto.dati, file.size);
					posto.prossimo = this.blocco(posto);
				}
				this.attende = this.ancora = false;
				this.lavoratore.postMessage({ byte }, [byte.buffer]);
			}
			this.avanza();
		}

		// What the worker says: what the program wrote, and that it waits for
		// input, or has ended.
		ricevi(dati) {
			if (dati.nonParte) {
				this.lavoratore.terminate();
				nonParte(dati.nonParte);
				return;
			}
			for (const [testo, errore] of dati.testi)
				mostra(testo, errore);
			if (dati.attende) {
				disegna();
				annuncia();
				this.attende = true;
			}
			if (dati.ancora)
				this.ancora = true;
			if (dati.attende || dati.ancora)
				this.avanza();
			if ("codice" in dati)
				this.termina(dati.codice);
		}

		// Ctrl-C, or the button: the run ends at once, with what it wrote so
		// far; what is typed in the box stays on the screen, as a terminal
		// shows a line cut short by ^C.
		ferma() {
			if (this.terminata)
				return;
			eco(riga.value + "^C\n");
			riga.value = "";
			this.termina(INTERROTTA);
		}

		// A file cut short by the end of the run (memory run out, say, or
		// Ctrl-C) is named in the status line, with how much of it was given.
		termina(codice) {
			if (this.terminata)
				return;
			this.lavoratore.terminate();
			this.finito = this.terminata = true;
			const posto = this.coda[0];
			this.parziale = posto?.file ? DATO_IN_PARTE(posto.file.name, posto.dati, posto.file.size) : "";
			this.coda = [];
			disegna();
			annuncia();
			this.finisci(codice);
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
	// the end, or at a frame, never at each write, so that showing a byte costs
	// the same whatever came before.  A program that writes on, loading a list,
	// is shown every RIDISEGNO ms: each time the screen is laid out, which in
	// WebKitGTK takes a good part of that, keys and the program's next input
	// wait for the page's thread.  What the user types shows at the next frame.
	const RIDISEGNO = 250;
	let daMostrare = [];  // [text, its class: "errore", "pagina" or ""]
	let inAttesa = 0;  // characters in daMostrare
	let mostrati = 0;  // characters on the screen
	let aCapo = true;  // the screen ends with a line break, or is empty
	let nuovi = "";  // what the program wrote since the last input, to read out
	let prenotato = false;  // a frame will show what waits
	let rinvio = null;  // the timer that will ask for that frame
	let disegnato = 0;  // when the screen was last drawn

	// What the program writes: shown, and read out at the next wait.
	function mostra(testo, errore) {
		// Only the end of a long write can be read out: no copy of the rest.
		nuovi = (nuovi + testo.slice(-4 * ANNUNCIO_MASSIMO)).slice(-4 * ANNUNCIO_MASSIMO);
		eco(testo, errore ? "errore" : "", false);
	}

	// Shown, and not read out: a screen reader reads what the user types
	// already, and the page's notices are read in the status line.
	function eco(testo, classe = "", subito = true) {
		if (!testo)
			return;
		daMostrare.push([testo, classe]);
		inAttesa += testo.length;
		aCapo = testo.endsWith("\n");
		// Text that would scroll out at once is not laid out at all.
		while (inAttesa - daMostrare[0][0].length >= SCHERMO_MASSIMO)
			inAttesa -= daMostrare.shift()[0].length;
		const attesa = subito ? 0 : disegnato + RIDISEGNO - performance.now();
		if (prenotato && !(rinvio && attesa <= 0))
			return;
		clearTimeout(rinvio);
		prenotato = true;
		rinvio = attesa > 0 ? setTimeout(() => { rinvio = null; requestAnimationFrame(disegna); }, attesa) : null;
		if (!rinvio)
			requestAnimationFrame(disegna);
	}

	// The screen is a column of blocks of about BLOCCO characters, each laid
	// out on its own (layout containment, in pagina.css): what comes at the
	// end lays out its own block, not the whole scrollback, which made an
	// Enter take a tenth of a second or more once the screen was full.  The
	// blocks are inline-level, so that the screen stays one text, selected
	// and copied with no line break between blocks.  content-visibility,
	// which would skip the blocks out of view, made Firefox's selection
	// leave them out.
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

	function disegna() {
		prenotato = false;
		clearTimeout(rinvio);
		rinvio = null;
		disegnato = performance.now();
		if (!daMostrare.length)
			return;
		// Where what comes fills the scrollback alone, the screen's text goes,
		// and so does the start of what comes, unlaid out.
		let salta = inAttesa - SCHERMO_MASSIMO;
		const nuovo = salta >= 0;
		if (nuovo) {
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
		if (nuovo)
			rinvia();
		schermo.scrollTop = schermo.scrollHeight;
	}

	// A screen written anew, by a loaded list, is laid out from its end:
	// its last blocks at once, the ones above them a few at each frame, once
	// RIDISEGNO ms have passed with no screen written anew (laid out at once,
	// they took WebKitGTK an eighth of a second, and again at each screen
	// while a list loads).  Until then the engine may skip them
	// (content-visibility, in pagina.css); the screen is one text, read out,
	// selected and copied whole, once laid out.  A screen shown at its end
	// stays there as they are.
	const SUBITO = 4;  // blocks laid out at once: more than a screen
	const PER_FOTOGRAMMA = 10;  // blocks laid out at each frame after
	let rinviati = [];  // the blocks not yet laid out, the lowest last
	let stesura = null, fotogramma = null;  // the timer and the frame that lay them out
	function rinvia() {
		rinviati = [...schermo.children].slice(0, -SUBITO);
		for (const blocco of rinviati)
			blocco.classList.add("rinviato");
		clearTimeout(stesura);
		cancelAnimationFrame(fotogramma);
		stesura = setTimeout(() => { fotogramma = requestAnimationFrame(stendi); }, RIDISEGNO);
	}

	function stendi() {
		const inFondo = schermo.scrollTop + schermo.clientHeight >= schermo.scrollHeight - 2;
		for (const blocco of rinviati.splice(-PER_FOTOGRAMMA))
			blocco.classList.remove("rinviato");
		if (inFondo)
			schermo.scrollTop = schermo.scrollHeight;
		fotogramma = rinviati.length ? requestAnimationFrame(stendi) : null;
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
		bottoni.ferma.disabled = !esecuzione || esecuzione.terminata;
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
		} else if (evento.ctrlKey && !altri && evento.key.toLowerCase() === "c" && riga.selectionStart === riga.selectionEnd) {
			// Ctrl-C stops the run, as at a terminal; with text selected in
			// the box it copies, as the browser has it.
			evento.preventDefault();
			esecuzione.ferma();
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
		esecuzione.scegli(scelto);
		aggiornaBottoni();
		riga.focus();
	});

	bottoni.ferma.addEventListener("click", () => esecuzione.ferma());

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
		esecuzione.finito = esecuzione.terminata = true;
		aggiornaBottoni();
		bottoni.nuova.hidden = bottoni.ferma.disabled = true;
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
			codice = await esecuzione.avvia(await modulo);
		} catch (errore) {
			nonParte(errore);
			return;
		}
		stato.textContent = TERMINATA(codice) + (esecuzione.parziale ? " " + esecuzione.parziale : "");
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
}
