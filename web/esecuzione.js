// One run, on the page's side: the worker that runs the program, and the
// input in the order the user gave it, a queue of places.  A chosen file
// holds its place while it is given, a block at a time, as the program
// comes near the end of the blocks it has, and what is typed meanwhile
// waits behind it.  A run knows nothing of the page: it tells its
// listener what happened (see Ascolto below).
import { BLOCCO_FILE, INTERROTTA } from "./limiti.js";
import { AlProgramma } from "./messaggi.js";
import { DATO_IN_PARTE } from "./testi.js";

// A run's states, in the order it goes through them.  A run stopped, or
// unable to start, before its program runs goes straight to STATO_TERMINATA,
// and no program starts after.
export const STATO_NON_AVVIATA = "non avviata";
export const STATO_IN_CORSO = "in corso";
export const STATO_TERMINATA = "terminata";

// What a run tells its listener, each a method the listener has:
//   scritto(testo, errore)      the program wrote `testo`, to standard error or not
//   attende()                   the program waits for input
//   inLettura(nome, dati, tot)  `dati` bytes of the file `nome` given, of `tot`
//   fileDato()                  the file in the queue is given, all of it
//   fileIlleggibile(nome)       the file `nome` cannot be read: it is left out
//   nonParte(errore)            the program cannot start here
//   terminata(codice, parziale) the run has ended, with the exit status and,
//                               where a file was cut short, how much was given
export class Esecuzione {
	// `nuovoLavoratore` makes the worker, `ascolto` is the listener.
	constructor(nuovoLavoratore, ascolto) {
		this.nuovoLavoratore = nuovoLavoratore;
		this.ascolto = ascolto;
		this.stato = STATO_NON_AVVIATA;
		this.coda = [];  // [{ byte } | { file, dati } | { fine }]
		this.finito = false;  // the input has ended
		this.inviato = false;  // the user gave the program something
		this.attende = false;  // the program waits for input it has not got
		this.ancora = false;  // the program has less than a block left to read
		this.inLetturaOra = false;  // a block of a file is being read
		this.lavoratore = null;
	}

	get terminata() {
		return this.stato === STATO_TERMINATA;
	}

	// The program, once `modulo` (a promise of it) is compiled, unless the
	// run has ended meanwhile; the worker, made from this script, gets the
	// module first, then the input.
	async avvia(modulo) {
		let compilato;
		try {
			compilato = await modulo;
		} catch (errore) {
			this.nonParte(errore);
			return;
		}
		if (this.terminata)
			return;
		this.stato = STATO_IN_CORSO;
		this.lavoratore = this.nuovoLavoratore();
		this.lavoratore.onmessage = ({ data }) => this.dalLavoratore(data);
		this.lavoratore.onerror = evento => {
			evento.preventDefault();
			this.nonParte(evento.message);
		};
		this.lavoratore.postMessage(AlProgramma.modulo(compilato));
		this.avanza();
	}

	// Bytes typed, or a list; nothing to give is not given, since a read of
	// 0 bytes is the end of input.
	dai(byte) {
		if (!byte.length || this.finito)
			return;
		this.inviato = true;
		this.coda.push({ byte });
		this.avanza();
	}

	scegli(file) {
		if (!file.size || this.finito)
			return;
		this.inviato = true;
		this.coda.push({ file, dati: 0 });
		this.ascolto.inLettura(file.name, 0, file.size);
		this.avanza();
	}

	fileInCoda() {
		return this.coda.some(posto => posto.file);
	}

	// The end of input comes after everything in the queue.
	chiudi() {
		if (this.finito)
			return;
		this.finito = true;
		this.coda.push({ fine: true });
		this.avanza();
	}

	// Hands the program what can go: everything up to a file, and the
	// file's next block once the program waits, or soon will.
	avanza() {
		if (this.stato !== STATO_IN_CORSO)
			return;
		while (this.coda.length && !this.coda[0].file) {
			const posto = this.coda.shift();
			this.attende = false;
			if (posto.byte)
				this.lavoratore.postMessage(AlProgramma.byte(posto.byte), [posto.byte.buffer]);
			else
				this.lavoratore.postMessage(AlProgramma.fine());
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
		this.ascolto.inLettura(file.name, posto.dati, file.size);
		this.inLetturaOra = true;
		const byte = await (posto.prossimo ?? this.blocco(posto));
		posto.prossimo = null;
		this.inLetturaOra = false;
		if (this.terminata)
			return;
		if (!byte)
			this.lasciaFile(() => this.ascolto.fileIlleggibile(file.name));
		else if (!byte.length)
			this.lasciaFile(() => this.ascolto.fileDato());
		else
			this.daiBlocco(posto, byte);
		this.avanza();
	}

	// The file leaves the queue, and the listener hears of it.
	lasciaFile(avvisa) {
		this.coda.shift();
		avvisa();
	}

	daiBlocco(posto, byte) {
		const { file } = posto;
		posto.dati += byte.length;
		if (posto.dati >= file.size) {
			this.lasciaFile(() => this.ascolto.fileDato());
		} else {
			this.ascolto.inLettura(file.name, posto.dati, file.size);
			posto.prossimo = this.blocco(posto);
		}
		this.attende = this.ancora = false;
		this.lavoratore.postMessage(AlProgramma.byte(byte), [byte.buffer]);
	}

	// What the worker says: what the program wrote, and that it waits for
	// input, or has ended (messaggi.js).
	dalLavoratore(dati) {
		if (this.terminata)
			return;
		if (dati.nonParte) {
			this.nonParte(dati.nonParte);
			return;
		}
		for (const [testo, errore] of dati.testi)
			this.ascolto.scritto(testo, errore);
		if (dati.attende) {
			this.ascolto.attende();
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
	// far, whether or not its program has started.
	ferma() {
		this.termina(INTERROTTA);
	}

	// The run ends.  A file cut short by the end of the run (memory run out,
	// say, or Ctrl-C) is named, with how much of it was given.
	termina(codice) {
		if (this.terminata)
			return;
		const posto = this.coda[0];
		const parziale = posto?.file ? DATO_IN_PARTE(posto.file.name, posto.dati, posto.file.size) : "";
		this.chiusa();
		this.ascolto.terminata(codice, parziale);
	}

	// A run that cannot start takes no input: there is no program to give it to.
	nonParte(errore) {
		if (this.terminata)
			return;
		this.chiusa();
		this.ascolto.nonParte(errore);
	}

	chiusa() {
		this.lavoratore?.terminate();
		this.stato = STATO_TERMINATA;
		this.finito = true;
		this.coda = [];
	}
}
