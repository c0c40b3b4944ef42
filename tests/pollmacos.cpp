// Loaded with LD_PRELOAD into the program under test, so that poll() answers
// as macOS's does: it does not support devices, and for a descriptor that is
// a character device, a terminal among them, it returns at once with
// POLLNVAL.  A program that waits on a terminal with poll() then spins.

#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>

#include "presente.h"

namespace {

bool Dispositivo(int fd)
{
	struct stat stato;
	return fd >= 0 && fstat(fd, &stato) == 0 && S_ISCHR(stato.st_mode);
}

} // namespace

extern "C" int poll(pollfd* eventi, nfds_t quanti, int attesa)
{
	static auto originale = reinterpret_cast<int (*)(pollfd*, nfds_t, int)>(dlsym(RTLD_NEXT, "poll"));
	int rifiutati = 0;
	for (nfds_t i = 0; i < quanti; ++i)
		rifiutati += Dispositivo(eventi[i].fd);
	if (rifiutati == 0)
		return originale(eventi, quanti, attesa);
	for (nfds_t i = 0; i < quanti; ++i)
		eventi[i].revents = Dispositivo(eventi[i].fd) ? POLLNVAL : 0;
	return rifiutati;
}
