// dizionario: reads pairs of an Italian word and its translation from standard
// input until "*", then answers each word looked up until "*" again.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The system's own calls on descriptors 0 and 1: a read returns what is
// waiting and waits only when nothing is.  On Windows they are the C
// runtime's text streams: CRLF reads as LF, a Ctrl-Z byte ends the input,
// and LF is written as CRLF; a console is read as below.
#ifdef _WIN32
#include <io.h>
#include <chrono>
#include <thread>
#ifndef NOMINMAX
#define NOMINMAX  // std::min, not the macro
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// A console is read as UTF-16 and converted to its input code page, which
// gives the bytes the console stands for: through _read, Windows 10's console
// turns every non-ASCII character into a NUL at code page 65001.
HANDLE ConsoleIngresso()
{
	auto maniglia = reinterpret_cast<HANDLE>(_get_osfhandle(0));
	DWORD modo;
	return GetConsoleMode(maniglia, &modo) ? maniglia : nullptr;
}

const HANDLE console = ConsoleIngresso();
bool consoleFinita = false;
wchar_t metaSospesa = 0;  // a surrogate pair's first half, read last time

// With line input, Ctrl-C and Ctrl-Break end a read with success and no
// characters while Windows ends the process from another thread; where they
// are ignored, the session goes on.  So a read of nothing is read again: the
// end of input is a Ctrl-Z, and a console that goes away fails the read.  The
// pause keeps a console that answers nothing at once from making the program
// spin.
bool LeggiUnita(wchar_t* dove, std::size_t spazio, DWORD& letti)
{
	for (;;) {
		letti = 0;
		if (!ReadConsoleW(console, dove, static_cast<DWORD>(spazio), &letti, nullptr))
			return false;
		if (letti > 0)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}

// As the C runtime's text mode, a Ctrl-Z ends the input where it stands.  No
// code page takes more than four bytes for one UTF-16 unit.
long LeggiConsole(char* dove, std::size_t quanti)
{
	wchar_t larghi[1 << 14];
	std::size_t spazio = std::min(quanti / 4, sizeof larghi / sizeof *larghi);
	std::size_t n = 0;
	while (n == 0) {
		if (consoleFinita)
			return 0;
		if (metaSospesa)
			larghi[n++] = std::exchange(metaSospesa, L'\0');
		DWORD letti;
		if (!LeggiUnita(larghi + n, spazio - n, letti)) {
			errno = EIO;
			return -1;
		}
		wchar_t* fine = std::find(larghi + n, larghi + n + letti, L'\x1a');
		consoleFinita = fine != larghi + n + letti;
		n = static_cast<std::size_t>(fine - larghi);
		if (!consoleFinita && larghi[n - 1] >= 0xD800 && larghi[n - 1] < 0xDC00)
			metaSospesa = larghi[--n];
	}
	int scritti = WideCharToMultiByte(GetConsoleCP(), 0, larghi, static_cast<int>(n), dove,
	                                  static_cast<int>(quanti), nullptr, nullptr);
	if (scritti <= 0) {
		errno = EIO;
		return -1;
	}
	return scritti;
}

long LeggiSistema(char* dove, std::size_t quanti)
{
	if (console)
		return LeggiConsole(dove, quanti);
	return _read(0, dove, static_cast<unsigned>(quanti));
}

// A pipe whose reader has gone fails a write with ERROR_NO_DATA (wine says
// ERROR_PIPE_NOT_CONNECTED), which the C runtime reports as EINVAL.  As
// SIGPIPE does on Unix, that ends the program at once, with no message and
// the status a shell gives it there (128 + 13).
constexpr int LettoreAndato = 141;

bool SenzaLettore()
{
	if (errno == EPIPE)
		return true;
	return errno == EINVAL && (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_PIPE_NOT_CONNECTED);
}

// Counts the caller's bytes, not the CRs it adds.
long ScriviSistema(const char* da, std::size_t quanti)
{
	int n = _write(1, da, static_cast<unsigned>(quanti));
	if (n < 0 && SenzaLettore())
		std::_Exit(LettoreAndato);
	return n;
}

int ChiudiSistema()
{
	return _close(1);
}

// The C runtime's descriptors are never non-blocking.
bool Attendi(int)
{
	return false;
}

// Text mode takes CRLF as LF, so the bytes read and not taken cannot be
// told in the file's own: the rest of the input is not given back.
void Restituisci(std::size_t)
{
}

} // namespace
#else
#include <sys/select.h>
#include <unistd.h>

namespace {

long LeggiSistema(char* dove, std::size_t quanti)
{
	return ::read(0, dove, quanti);
}

long ScriviSistema(const char* da, std::size_t quanti)
{
	return ::write(1, da, quanti);
}

int ChiudiSistema()
{
	return ::close(1);
}

// A non-blocking stream that is not ready (EAGAIN) is waited for; true once
// it is.  Any other failure stays a failure.  select(), since macOS's poll()
// does not support terminals; the set is made anew for each call, as a failed
// call leaves it unspecified.
bool Attendi(int fd)
{
	if (errno != EAGAIN && errno != EWOULDBLOCK)
		return false;
	for (;;) {
		fd_set pronti;
		FD_ZERO(&pronti);
		FD_SET(fd, &pronti);
		if (select(fd + 1, fd == 0 ? &pronti : nullptr, fd == 0 ? nullptr : &pronti, nullptr, nullptr) >= 0)
			return true;
		if (errno != EINTR)
			return false;
	}
}

// Gives back the bytes read and not taken, where the input can seek; a
// pipe or a terminal cannot, and stays as it is.
void Restituisci(std::size_t quanti)
{
	::lseek(0, -static_cast<off_t>(quanti), SEEK_CUR);
}

} // namespace
#endif

namespace {

constexpr std::string_view Separatore = "---------------------";
constexpr std::string_view TitoloCarica = "Carica il dizionario";
constexpr std::string_view TitoloRicerca = "Ricerca nel dizionario";
constexpr std::string_view RichiestaParola = "Parola italiana (* = fine): ";
constexpr std::string_view RichiestaTraduzione = "Traduzione: ";
constexpr std::string_view RichiestaPrima = "Parola da cercare (* = fine): ";
constexpr std::string_view RichiestaAltra = "Altra parola da cercare (* = fine): ";
constexpr std::string_view Traduzione = "Traduzione: ";
constexpr std::string_view NonTrovato = "Termine non trovato";
constexpr std::string_view Fine = "*";

constexpr const char* NomeProgramma = "dizionario";
constexpr const char* ErroreLettura = "errore di lettura";
constexpr const char* ErroreScrittura = "errore di scrittura";
constexpr const char* ErroreMemoria = "memoria esaurita";

// The reasons, in the program's own words rather than the C library's, which
// speaks English unless asked for a locale; without accents, so that every
// console code page shows them.
constexpr std::pair<int, const char*> Ragioni[] = {
	{ENOSPC, "spazio esaurito sul dispositivo"},
#ifdef EDQUOT
	{EDQUOT, "quota del disco superata"},
#endif
	{EFBIG, "file troppo grande"},
	{EIO, "errore di input/output"},
	{EBADF, "descrittore non valido"},
	{EISDIR, "e' una cartella"},
	{EPIPE, "chi legge ha chiuso la pipe"},
	{EINVAL, "argomento non valido"},
	{ENXIO, "dispositivo non disponibile"},
	{EACCES, "permesso negato"},
	{EPERM, "operazione non permessa"},
	{ENOMEM, "memoria insufficiente"},
};
constexpr const char* RagioneIgnota = "errore di sistema numero ";  // then the code

// Input is read, and output handed over, up to this much at a time.
constexpr std::size_t BloccoDiLettura = 1 << 16;
constexpr std::size_t BloccoDiScrittura = 1 << 16;

char ingresso[BloccoDiLettura];
std::size_t letto = 0;      // ingresso[letto, pieno) is input not yet taken
std::size_t pieno = 0;
// Set once input has ended: it is never read again, not even at a terminal,
// which would give more after a Ctrl-D.
bool finito = false;
char uscita[BloccoDiScrittura];
std::size_t scritto = 0;    // uscita[0, scritto) is written but not yet handed over

const char* TestoDi(int codice)
{
	for (const auto& [numero, testo] : Ragioni)
		if (numero == codice)
			return testo;
	return nullptr;
}

// The one way out after an error: "dizionario: <what>", then ": <reason>"
// where the system gave a code (none is 0), as one line on standard error;
// status 1.
[[noreturn]] void Termina(const char* cosa, int codice = 0)
{
	const char* testo = TestoDi(codice);
	if (testo)
		std::fprintf(stderr, "%s: %s: %s\n", NomeProgramma, cosa, testo);
	else if (codice != 0)
		std::fprintf(stderr, "%s: %s: %s%d\n", NomeProgramma, cosa, RagioneIgnota, codice);
	else
		std::fprintf(stderr, "%s: %s\n", NomeProgramma, cosa);
	std::exit(1);
}

// A call that failed is tried again when a signal interrupted it or its
// non-blocking stream has become ready.
bool Riprova(int fd)
{
	return errno == EINTR || Attendi(fd);
}

// Hands the output over whole; a write that takes nothing is a failure, not
// a loop.
void Consegna()
{
	std::string_view resta(uscita, scritto);
	while (!resta.empty()) {
		long n = ScriviSistema(resta.data(), resta.size());
		if (n > 0)
			resta.remove_prefix(static_cast<std::size_t>(n));
		else if (n == 0 || !Riprova(1))
			Termina(ErroreScrittura, n == 0 ? EIO : errno);
	}
	scritto = 0;
}

// A text that the block cannot take whole fills it, a block at a time.
void ScriviAPezzi(std::string_view testo)
{
	while (!testo.empty()) {
		std::size_t parte = std::min(testo.size(), sizeof uscita - scritto);
		std::memcpy(uscita + scritto, testo.data(), parte);
		scritto += parte;
		testo.remove_prefix(parte);
		if (scritto == sizeof uscita)
			Consegna();
	}
}

// Where the compiler inlines this for a constant text, the copy takes no
// call: some C libraries' memcpy is slow for a few bytes.
inline void Scrivi(std::string_view testo)
{
	if (testo.size() >= sizeof uscita - scritto) {
		ScriviAPezzi(testo);
		return;
	}
	std::memcpy(uscita + scritto, testo.data(), testo.size());
	scritto += testo.size();
}

void ScriviRiga(std::string_view testo)
{
	Scrivi(testo);
	Scrivi("\n");
}

void ScriviIntestazione(std::string_view titolo)
{
	ScriviRiga(Separatore);
	ScriviRiga(titolo);
}

// Delivers the output, so that a prompt is visible before any wait, then
// takes what standard input has.  False once input has ended; it is never
// read again after that.
bool Ricarica()
{
	if (finito)
		return false;
	Consegna();
	long n;
	while ((n = LeggiSistema(ingresso, BloccoDiLettura)) < 0)
		if (!Riprova(0))
			Termina(ErroreLettura, errno);
	letto = 0;
	pieno = static_cast<std::size_t>(n);
	finito = n == 0;
	return !finito;
}

// Whoever reads the input after the program starts just past the word that
// ended the run, where the input can go back.
void LasciaIlResto()
{
	if (pieno > letto)
		Restituisci(pieno - letto);
}

// A string that grew past this, a read block, gives its room back before
// the program waits: clear() keeps it, and so does a move from an empty
// string.
constexpr std::size_t MassimoTrattenuto = BloccoDiLettura;

void Sgombra(std::string& testo)
{
	if (testo.capacity() > MassimoTrattenuto)
		std::string().swap(testo);
}

bool Spazio(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// A word is a maximal run of bytes other than the six whitespace bytes; the
// whitespace that ends it stays in the input.  False when input ended first.
// A huge word read last gives its room back before the program waits.
bool LeggiParola(std::string& parola)
{
	Sgombra(parola);
	for (;;) {
		while (letto < pieno && Spazio(ingresso[letto]))
			++letto;
		if (letto < pieno)
			break;
		if (!Ricarica())
			return false;
	}
	parola.clear();
	for (;;) {
		const char* inizio = ingresso + letto;
		const char* termine = ingresso + pieno;
		const char* fine = std::find_if(inizio, termine, Spazio);
		parola.append(inizio, static_cast<std::size_t>(fine - inizio));
		letto += static_cast<std::size_t>(fine - inizio);
		if (letto < pieno || !Ricarica())
			return true;
	}
}

bool Chiedi(std::string_view richiesta, std::string& parola)
{
	Scrivi(richiesta);
	return LeggiParola(parola);
}

// The tree keeps each text behind its length, seven bits a byte with the low
// bits first, so that one pointer stands for the whole text.
constexpr std::size_t ByteDellaLunghezza(std::size_t lunghezza)
{
	std::size_t n = 1;
	for (; lunghezza > 0x7f; lunghezza >>= 7)
		++n;
	return n;
}

std::size_t ScriviLunghezza(std::size_t lunghezza, char* dove)
{
	for (std::size_t n = 1;; ++n, lunghezza >>= 7) {
		*dove++ = static_cast<char>((lunghezza & 0x7f) | (lunghezza > 0x7f ? 0x80 : 0));
		if (lunghezza <= 0x7f)
			return n;
	}
}

std::string_view Testo(const char* registrato)
{
	std::size_t lunghezza = 0;
	for (unsigned spostamento = 0;; spostamento += 7) {
		auto byte = static_cast<unsigned char>(*registrato++);
		lunghezza |= static_cast<std::size_t>(byte & 0x7f) << spostamento;
		if (byte < 0x80)
			break;
	}
	return {registrato, lunghezza};
}

// Keys are never removed, so each is copied for good into blocks kept to the
// end of the run, with room behind it for a translation: the size of its
// first one when that is short, else none.  A translation that fits there is
// written there; any other has a heap block of its own, freed when it is
// replaced in turn.  So what the dictionary keeps follows what it holds,
// give or take the room of a short translation per word, however often a
// word is redefined.
std::vector<std::unique_ptr<char[]>> blocchi;
char* libero = nullptr;     // [libero, libero + avanzo) is the open block's unused rest
std::size_t avanzo = 0;
constexpr std::size_t BloccoDelleChiavi = 1 << 16;
constexpr std::size_t MassimaNelBlocco = 64;
// A larger text has a block of its own and leaves the open one to the texts
// that follow: a block that is left keeps less than this unused, whatever
// the order of the words.
constexpr std::size_t MassimoPerBlocco = BloccoDelleChiavi / 8;

char* NuovoBlocco(std::size_t misura)
{
	std::unique_ptr<char[]> blocco(new char[misura]);
	blocchi.push_back(std::move(blocco));
	return blocchi.back().get();
}

char* Riserva(std::size_t quanti)
{
	if (quanti > MassimoPerBlocco)
		return NuovoBlocco(quanti);
	if (quanti > avanzo) {
		libero = NuovoBlocco(BloccoDelleChiavi);
		avanzo = BloccoDelleChiavi;
	}
	char* dove = libero;
	libero += quanti;
	avanzo -= quanti;
	return dove;
}

// Writes the text behind its length at `dove`; returns where it ends.
char* Copia(char* dove, std::string_view testo)
{
	dove += ScriviLunghezza(testo.size(), dove);
	return std::copy(testo.begin(), testo.end(), dove);
}

std::size_t Misura(std::string_view testo)
{
	return ByteDellaLunghezza(testo.size()) + testo.size();
}

// The key for good, then one byte with the size of its room, then the room,
// which holds `traduzione` behind its length; an empty one leaves room for
// no more than itself.
const char* ConservaChiave(std::string_view parola, std::string_view traduzione)
{
	static_assert(ByteDellaLunghezza(MassimaNelBlocco) + MassimaNelBlocco <= UCHAR_MAX,
	              "the largest room must fit the byte that keeps its size");
	std::size_t capienza = Misura(traduzione);
	char* copia = Riserva(Misura(parola) + 1 + capienza);
	char* dopo = Copia(copia, parola);
	*dopo = static_cast<char>(capienza);
	Copia(dopo + 1, traduzione);
	return copia;
}

// The byte just behind a key, which keeps the size of the room after it.
char* ByteDellaCapienza(const char* chiave)
{
	std::string_view testo = Testo(chiave);
	return const_cast<char*>(testo.data() + testo.size());
}

std::size_t Capienza(const char* chiave)
{
	return static_cast<unsigned char>(*ByteDellaCapienza(chiave));
}

// The room behind a key, where its short translation stands.
char* Stanza(const char* chiave)
{
	return ByteDellaCapienza(chiave) + 1;
}

std::unique_ptr<char[]> ConservaTraduzione(std::string_view traduzione)
{
	std::unique_ptr<char[]> copia(new char[Misura(traduzione)]);
	Copia(copia.get(), traduzione);
	return copia;
}

// A key is the word's first eight bytes as a big-endian number, zeros after
// its end, beside the whole word.  Numbers that differ order their words as
// the bytes do, so most comparisons are settled inside the tree node.
using Chiave = std::pair<std::uint64_t, const char*>;

std::uint64_t Prefisso(std::string_view parola)
{
	std::uint64_t prefisso = 0;
	for (std::size_t i = 0; i < 8; ++i) {
		unsigned char byte = i < parola.size() ? static_cast<unsigned char>(parola[i]) : 0;
		prefisso = prefisso << 8 | byte;
	}
	return prefisso;
}

// The word being looked up stands in the tree as a key with no text of its
// own, so that it is looked up without a copy.
std::string_view cercata;

std::string_view TestoDellaChiave(const Chiave& chiave)
{
	return chiave.second ? Testo(chiave.second) : cercata;
}

// Bytes compare as unsigned values, as string_view does; a proper prefix
// sorts first.
bool Precede(const Chiave& a, const Chiave& b)
{
	if (a.first != b.first)
		return a.first < b.first;
	return TestoDellaChiave(a) < TestoDellaChiave(b);
}

// The key a word is looked up by; the word must outlast the lookup.
Chiave ChiaveCercata(std::string_view parola)
{
	cercata = parola;
	return {Prefisso(parola), nullptr};
}

} // namespace

// A word's translation is on the heap, or behind its key where this is null.
std::map<Chiave, std::unique_ptr<char[]>, decltype(&Precede)> dizionario{Precede};

namespace {

using Voce = decltype(dizionario)::value_type;

// The room behind the key keeps its first size for good: whatever was
// written there since, a translation that fits that size takes no memory of
// its own.
void Sostituisci(Voce& voce, std::string_view traduzione)
{
	if (Misura(traduzione) <= Capienza(voce.first.second)) {
		Copia(Stanza(voce.first.second), traduzione);
		voce.second.reset();
	} else {
		voce.second = ConservaTraduzione(traduzione);
	}
}

void Memorizza(std::string_view parola, std::string_view traduzione)
{
	Chiave chiave = ChiaveCercata(parola);
	auto voce = dizionario.lower_bound(chiave);
	if (voce != dizionario.end() && !Precede(chiave, voce->first)) {
		Sostituisci(*voce, traduzione);
		return;
	}
	bool breve = traduzione.size() <= MassimaNelBlocco;
	chiave.second = ConservaChiave(parola, breve ? traduzione : std::string_view());
	dizionario.emplace_hint(voce, chiave, breve ? nullptr : ConservaTraduzione(traduzione));
}

std::string_view TraduzioneDi(const Voce& voce)
{
	if (voce.second)
		return Testo(voce.second.get());
	return Testo(Stanza(voce.first.second));
}

void Rispondi(std::string_view parola)
{
	auto voce = dizionario.find(ChiaveCercata(parola));
	if (voce == dizionario.end()) {
		ScriviRiga(NonTrovato);
		return;
	}
	Scrivi(Traduzione);
	ScriviRiga(TraduzioneDi(*voce));
}

[[noreturn]] void MemoriaEsaurita()
{
	Consegna();
	Termina(ErroreMemoria);
}

// Some file systems (NFS, some FUSE ones) report a failed write only when
// the file is closed.  An interrupted close has closed the descriptor all
// the same.
void Chiudi()
{
	if (ChiudiSistema() < 0 && errno != EINTR)
		Termina(ErroreScrittura, errno);
}

} // namespace

// End of input acts as the end marker; a word left without its translation is
// dropped.
void CaricaDizionario()
{
	ScriviIntestazione(TitoloCarica);
	std::string parola, traduzione;
	while (Chiedi(RichiestaParola, parola) && parola != Fine &&
	       Chiedi(RichiestaTraduzione, traduzione)) {
		Memorizza(parola, traduzione);
		Sgombra(traduzione);
	}
}

void Trova()
{
	ScriviIntestazione(TitoloRicerca);
	std::string parola;
	std::string_view richiesta = RichiestaPrima;
	while (Chiedi(richiesta, parola) && parola != Fine) {
		Rispondi(parola);
		richiesta = RichiestaAltra;
	}
}

void Dialogo()
{
	CaricaDizionario();
	Trova();
	LasciaIlResto();
}

int main()
{
#if __cpp_exceptions
	try {
		Dialogo();
	} catch (const std::bad_alloc&) {
		MemoriaEsaurita();
	} catch (const std::length_error&) {
		// A text longer than a string can hold: out of room all the same.
		MemoriaEsaurita();
	}
#else
	// Built without exceptions (WebAssembly's C++ library), operator new
	// calls this when memory runs out, and would return null without it.  A
	// text longer than a string can hold (2 GiB there) ends the program at
	// the library's abort.
	std::set_new_handler(MemoriaEsaurita);
	Dialogo();
#endif
	Consegna();
	Chiudi();
	return 0;
}
