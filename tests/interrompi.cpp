// Loaded with LD_PRELOAD into the program under test, so that its calls on
// standard input and output behave as they may when signals come: every
// other read, write or select on descriptors 0 and 1 fails with EINTR before
// doing anything, and every other write that does go through takes only its
// first byte.  An interrupted select empties its sets, as it may, since their
// contents are then unspecified.  The program must try again and lose
// nothing.  The first close of descriptor 1 closes it and fails with EINTR,
// as Linux does: the program must not take that for a failed write.

#include <cerrno>
#include <cstddef>
#include <dlfcn.h>
#include <initializer_list>
#include <sys/select.h>
#include <sys/types.h>

#include "presente.h"

namespace {

template <typename Funzione>
Funzione Originale(const char* nome)
{
	return reinterpret_cast<Funzione>(dlsym(RTLD_NEXT, nome));
}

// True every other time it is asked, starting with the first.
bool Alterna(bool& stato)
{
	stato = !stato;
	return stato;
}

bool Interrotta(bool& stato)
{
	if (!Alterna(stato))
		return false;
	errno = EINTR;
	return true;
}

bool leggere, scrivere, accorciare, attendere, chiudere;

} // namespace

extern "C" ssize_t read(int fd, void* dove, std::size_t quanti)
{
	static auto originale = Originale<ssize_t (*)(int, void*, std::size_t)>("read");
	if (fd == 0 && Interrotta(leggere))
		return -1;
	return originale(fd, dove, quanti);
}

extern "C" ssize_t write(int fd, const void* da, std::size_t quanti)
{
	static auto originale = Originale<ssize_t (*)(int, const void*, std::size_t)>("write");
	if (fd == 1 && Interrotta(scrivere))
		return -1;
	if (fd == 1 && quanti > 1 && Alterna(accorciare))
		quanti = 1;
	return originale(fd, da, quanti);
}

extern "C" int select(int quanti, fd_set* lettura, fd_set* scrittura, fd_set* eccezioni, timeval* attesa)
{
	static auto originale = Originale<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select");
	if (quanti <= 2 && Interrotta(attendere)) {
		for (fd_set* insieme : {lettura, scrittura, eccezioni})
			if (insieme)
				FD_ZERO(insieme);
		return -1;
	}
	return originale(quanti, lettura, scrittura, eccezioni, attesa);
}

extern "C" int close(int fd)
{
	static auto originale = Originale<int (*)(int)>("close");
	int esito = originale(fd);
	if (fd == 1 && esito == 0 && Interrotta(chiudere))
		return -1;
	return esito;
}
