// The page's console: runs the program, compiled to WebAssembly, with its
// standard input typed here and its standard output shown here.  The program
// reads by blocking; asyncify (binaryen) lets it wait for the next line: a
// read with nothing to give unwinds the program, and a line that arrives
// rewinds it into the same read.
"use strict";

const SUCCESSO = 0, EBADF = 8, ENOSYS = 52, ESPIPE = 70;
const SROTOLA = 1, RIAVVOLGE = 2;  // asyncify's states
const PILA = 65536;  // bytes at the C stack's bottom for the unwound stack

const schermo = document.getElementById("uscita");
const riga = document.getElementById("ingresso");
const bottoni = {
	fine: document.getElementById("fine"),
	elenco: document.getElementById("elenco"),
	file: document.getElementById("file"),
	nuova: document.getElementById("nuova"),
};
const stato = document.getElementById("stato");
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
// not yet taken, and whether it has ended.
class Esecuzione {
	constructor() {
		this.coda = [];
		this.finito = false;
		this.inviato = false;
		this.risveglia = null;
		this.testi = { 1: new TextDecoder("utf-8"), 2: new TextDecoder("utf-8") };
	}

	invia(byte) {
		this.inviato = true;
		this.coda.push(byte);
		this.sveglia();
	}

	chiudi() {
		this.inviato = true;
		this.finito = true;
		this.sveglia();
	}

	sveglia() {
		if (this.risveglia)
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
		} else if (!this.coda.length && !this.finito) {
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
		}
	}
}

function mostra(testo, errore) {
	if (!testo)
		return;
	if (errore) {
		const parte = document.createElement("span");
		parte.className = "errore";
		parte.textContent = testo;
		schermo.append(parte);
	} else {
		schermo.append(testo);
	}
	schermo.scrollTop = schermo.scrollHeight;
}

// A word list goes first, as with `cat LIST -`: only before anything is typed.
function aggiornaBottoni() {
	const attiva = esecuzione && !esecuzione.finito;
	riga.disabled = bottoni.fine.disabled = !attiva;
	bottoni.elenco.disabled = bottoni.file.disabled = !attiva || esecuzione.inviato;
	bottoni.nuova.hidden = !!attiva;
}

function invia(testo) {
	mostra(testo);  // as a terminal echoes it
	esecuzione.invia(codifica.encode(testo));
	aggiornaBottoni();
}

function fineInput() {
	esecuzione.chiudi();
	aggiornaBottoni();
}

riga.form.addEventListener("submit", evento => {
	evento.preventDefault();
	invia(riga.value + "\n");
	riga.value = "";
});

// Ctrl-D as at a terminal: on an empty line it ends the input; after some
// text it hands that text over without a line break.
riga.addEventListener("keydown", evento => {
	if (!evento.ctrlKey || evento.altKey || evento.metaKey || evento.key.toLowerCase() !== "d")
		return;
	evento.preventDefault();
	if (riga.value === "") {
		fineInput();
	} else {
		invia(riga.value);
		riga.value = "";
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

bottoni.file.addEventListener("change", async () => {
	const scelto = bottoni.file.files[0];
	if (!scelto)
		return;
	esecuzione.invia(new Uint8Array(await scelto.arrayBuffer()));
	bottoni.file.value = "";
	aggiornaBottoni();
	riga.focus();
});

const modulo = WebAssembly.compile(Byte(PROGRAMMA));

async function nuovaEsecuzione() {
	schermo.textContent = "";
	stato.textContent = "";
	esecuzione = new Esecuzione();
	aggiornaBottoni();
	riga.focus();
	const codice = await esecuzione.esegui(await modulo);
	esecuzione.finito = true;
	stato.textContent = "Esecuzione terminata, stato di uscita " + codice + ".";
	document.body.dataset.stato = codice;
	aggiornaBottoni();
	bottoni.nuova.focus();
}

bottoni.nuova.addEventListener("click", nuovaEsecuzione);
nuovaEsecuzione();
