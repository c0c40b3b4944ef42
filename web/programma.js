// The program's side, in the worker: one run of the program, its own
// instance and an empty dictionary, the input given it and not yet read,
// and what it wrote and the page has not yet shown.  The program reads by
// blocking; asyncify (binaryen) lets it wait: a read with nothing to give
// unwinds the program, and what arrives rewinds it into the same read.
import { AVANTI, BLOCCO_FILE, OGNI, SCHERMO_MASSIMO } from "./limiti.js";
import { AllaPagina } from "./messaggi.js";
import { CodaLimitata } from "./pezzi.js";

const SUCCESSO = 0;  // WASI's errno values
const EBADF = 8;
const ENOSYS = 52;
const ESPIPE = 70;
const SROTOLA = 1;  // asyncify's states
const RIAVVOLGE = 2;
const PILA = 65536;  // bytes at the C stack's bottom for the unwound stack
const TRAPPOLA = 134;  // the status of a program that trapped, as of an abort

// What proc_exit throws: the program's exit, with its status.
export class FineDelProgramma {
	constructor(codice) {
		this.codice = codice;
	}
}

// `spedisci` takes each message for the page (postMessage, in the worker).
export class Programma {
	constructor(spedisci) {
		this.spedisci = spedisci;
		this.ingresso = [];  // Uint8Array blocks, in the order given
		this.inIngresso = 0;  // bytes in this.ingresso
		this.letti = 0;  // bytes the program has read
		this.segni = [];  // where marked input starts, in all that was given: a read of its own
		this.chiesto = false;  // the page was asked for more
		this.chiuso = false;  // the input has ended
		this.risveglia = null;
		this.decodifiche = { 1: new TextDecoder("utf-8"), 2: new TextDecoder("utf-8") };
		this.inSospeso = new CodaLimitata(SCHERMO_MASSIMO);  // written, not yet sent: [text, whether standard error]
		this.spedito = performance.now();
	}

	// What the page gives: bytes, or the end of input, after the rest.
	accetta(dati) {
		if (dati.byte) {
			if (dati.segna)
				this.segni.push(this.letti + this.inIngresso);
			this.ingresso.push(dati.byte);
			this.inIngresso += dati.byte.length;
			this.chiesto = false;
		}
		if (dati.fine)
			this.chiuso = true;
		if (this.risveglia && this.leggibile())
			this.risveglia();
	}

	// A read can be answered: with bytes, or with the end of input.
	leggibile() {
		return this.ingresso.length > 0 || this.chiuso;
	}

	vista() {
		return new DataView(this.memoria.buffer);
	}

	// The WASI calls the program makes: input from this.ingresso, output to
	// the page; nothing else exists.
	importazioni() {
		return { wasi_snapshot_preview1: {
			fd_read: (fd, vettori, quanti, letti) => this.leggi(fd, vettori, quanti, letti),
			fd_write: (fd, vettori, quanti, scritti) => this.scrivi(fd, vettori, quanti, scritti),
			fd_close: () => SUCCESSO,
			fd_seek: () => ESPIPE,
			poll_oneoff: () => ENOSYS,
			proc_exit: codice => { throw new FineDelProgramma(codice); },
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
		const m = this.vista(), limite = this.finoAlSegno();
		let totale = 0;
		for (let i = 0; i < quanti && this.ingresso.length && totale < limite; i++)
			totale += this.copia(m.getUint32(vettori + 8 * i, true), Math.min(limite - totale, m.getUint32(vettori + 8 * i + 4, true)));
		this.inIngresso -= totale;
		this.letti += totale;
		// Less than AVANTI blocks of a file left: the page sends the next
		// before the program has to wait for it, however busy the page's
		// thread is drawing.
		if (this.inIngresso < AVANTI * BLOCCO_FILE && !this.chiesto) {
			this.chiesto = true;
			this.manda(AllaPagina.ancora());
		}
		m.setUint32(letti, totale, true);
		return SUCCESSO;
	}

	// How much a read may take: up to the next marked input, which is read
	// on its own, once what the program wrote before it has gone to the
	// page (the page echoes the marked text between the two).
	finoAlSegno() {
		if (this.segni[0] === this.letti) {
			this.segni.shift();
			if (!this.inSospeso.vuota())
				this.manda(AllaPagina.scritti(this.daSpedire()));
		}
		return this.segni.length ? this.segni[0] - this.letti : Infinity;
	}

	// Input into the program's memory at `dove`, up to `spazio` bytes: how
	// many it took.
	copia(dove, spazio) {
		let fatto = 0;
		while (fatto < spazio && this.ingresso.length) {
			const pezzo = this.ingresso[0];
			const parte = Math.min(pezzo.length, spazio - fatto);
			new Uint8Array(this.memoria.buffer, dove + fatto, parte).set(pezzo.subarray(0, parte));
			fatto += parte;
			if (parte === pezzo.length)
				this.ingresso.shift();
			else
				this.ingresso[0] = pezzo.subarray(parte);
		}
		return fatto;
	}

	scrivi(fd, vettori, quanti, scritti) {
		if (fd !== 1 && fd !== 2)
			return EBADF;
		const m = this.vista();
		let totale = 0;
		for (let i = 0; i < quanti; i++) {
			const dove = m.getUint32(vettori + 8 * i, true), lunghezza = m.getUint32(vettori + 8 * i + 4, true);
			const testo = this.decodifiche[fd].decode(new Uint8Array(this.memoria.buffer, dove, lunghezza), { stream: true });
			this.inSospeso.accoda(testo, fd === 2);
			totale += lunghezza;
		}
		m.setUint32(scritti, totale, true);
		// A program that writes on, loading a list, shows it as it goes.
		if (performance.now() - this.spedito >= OGNI)
			this.manda(AllaPagina.scritti(this.daSpedire()));
		return SUCCESSO;
	}

	// A message to the page, with how much the program has read.
	manda(messaggio) {
		messaggio.letti = this.letti;
		this.spedisci(messaggio);
	}

	// What was written since the last message, cut to the scrollback: what
	// would scroll out of the page's screen at once is not even sent.
	daSpedire() {
		this.spedito = performance.now();
		return this.inSospeso.prendi().pezzi;
	}

	// Runs the program to its end; the page is told its exit status: the
	// program's, or 134 where it trapped.  Where the module cannot be
	// instantiated (WebKit refuses it here, not at compiling, under a
	// policy without 'wasm-unsafe-eval'), the page is told why.
	async esegui(modulo) {
		try {
			this.istanza = await WebAssembly.instantiate(modulo, this.importazioni());
		} catch (errore) {
			this.manda(AllaPagina.nonParte(errore));
			return;
		}
		let codice;
		try {
			this.preparaPila();
			await this.gira();
			codice = 0;
		} catch (errore) {
			codice = this.codiceDi(errore);
		}
		for (const fd of [1, 2])
			this.inSospeso.accoda(this.decodifiche[fd].decode(), fd === 2);
		this.manda(AllaPagina.codice(this.daSpedire(), codice));
	}

	// asyncify keeps the unwound stack at the bottom of the program's C
	// stack, of 128 KiB, which starts just past its data and grows down from
	// its top; the program needs little of it.  Memory past the end would be
	// taken for the heap, which the allocator makes of all there is when it
	// starts.
	preparaPila() {
		const e = this.istanza.exports;
		this.memoria = e.memory;
		this.dati = (e.__data_end.value + 15) & ~15;
		this.vista().setUint32(this.dati, this.dati + 8, true);
		this.vista().setUint32(this.dati + 4, this.dati + PILA, true);
	}

	// The program, unwound at each read that must wait and rewound into it
	// once there is input, until it returns.
	async gira() {
		const e = this.istanza.exports;
		for (;;) {
			e._start();
			if (e.asyncify_get_state() !== SROTOLA)
				return;
			e.asyncify_stop_unwind();
			this.manda(AllaPagina.attende(this.daSpedire()));
			await new Promise(fatto => { this.risveglia = fatto; });
			this.risveglia = null;
			e.asyncify_start_rewind(this.dati);
		}
	}

	// The status of a program ended by `errore`: its exit's, or a trap's,
	// whose message goes to standard error.
	codiceDi(errore) {
		if (errore instanceof FineDelProgramma)
			return errore.codice;
		this.inSospeso.accoda("\n" + errore.message + "\n", true);
		return TRAPPOLA;
	}
}

// The worker's side: the module comes first, then the input.
export function lavoratore() {
	let programma = null;
	onmessage = ({ data }) => {
		if (data.modulo) {
			programma = new Programma(messaggio => postMessage(messaggio));
			programma.esegui(data.modulo);
		} else {
			programma.accetta(data);
		}
	};
}
