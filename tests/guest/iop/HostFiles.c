/* Calls ioman's file functions and sysmem's Kprintf through their import stubs, as an IOP
   module does. Word 0 of the result buffer picks the scenario; the calls' answers are written
   from word 4 on. */
#include "IopGuestLib.h"

int ioOpen(const char* path, int flags);
int ioClose(int fd);
int ioLseek(int fd, int offset, int whence);
int ioRead(int fd, void* buffer, int size);
int ioWrite(int fd, const void* buffer, int size);
int Kprintf(const char* format, ...);

#define O_RDONLY 1
#define O_WRONLY 2
#define O_RDWR 3
#define O_CREAT 0x200
#define O_TRUNC 0x400

static volatile uint32_t* const results = IOP_GUEST_RESULTS;
static char buffer[64];
static char longPath[1200];

/* With ten bytes in the file, the read of four from offset 3 takes 3456, packed as 0x33343536, and
   leaves the position at 7. Moving on by 2 gives 9, so one byte is left for the 64-byte read. */
static void roundTrip(void)
{
	int fd = ioOpen("host:data/out.bin", O_WRONLY | O_CREAT | O_TRUNC);
	results[4] = fd;
	results[5] = ioWrite(fd, "0123456789", 10);
	results[6] = ioClose(fd);
	fd = ioOpen("host0:data/out.bin", O_RDONLY);
	results[7] = fd;
	results[8] = ioLseek(fd, 0, 2);
	results[9] = ioLseek(fd, 3, 0);
	results[10] = ioRead(fd, buffer, 4);
	results[11] = (buffer[0] << 24) | (buffer[1] << 16) | (buffer[2] << 8) | buffer[3];
	results[12] = ioLseek(fd, 2, 1);
	results[13] = ioRead(fd, buffer, 64);
	results[14] = ioLseek(fd, 0, 3);
	/* Whence 3 is none of the three origins used above, and the second close gets a descriptor
	   already closed. */
	results[15] = ioClose(fd);
	results[16] = ioClose(fd);
	results[17] = ioOpen("host:missing.bin", O_RDONLY);
	results[18] = ioWrite(1, "console\n", 8);
}

static void manyOpens(void)
{
	int i;
	/* These descriptors stay open, so the opens into words 4 and 7 run with all 256 still held. */
	for (i = 0; i < 256; i++)
		results[8 + i] = ioOpen("host:in.bin", O_RDONLY);
	results[4] = ioOpen("host:in.bin", O_RDONLY);
	results[7] = ioOpen("host:new.bin", O_WRONLY | O_CREAT);
	/* The close must come between the opens of words 4 and 6: the pair compares the same open
	   before and after it. */
	results[5] = ioClose(0x105);
	results[6] = ioOpen("host:in.bin", O_RDONLY);
}

static void containment(void)
{
	int i;
	/* Each word keeps the answer of ioClose; whatever ioOpen returned, failure included, goes
	   straight into it. */
	results[4] = ioClose(ioOpen("host:../up.bin", O_WRONLY | O_CREAT));
	results[5] = ioClose(ioOpen("host:/abs.bin", O_WRONLY | O_CREAT));
	results[6] = ioClose(ioOpen("host:C:\\drive.bin", O_WRONLY | O_CREAT));
	results[7] = ioClose(ioOpen("host0:/usr/local/local.bin", O_WRONLY | O_CREAT));
	results[8] = ioClose(ioOpen("host:a/../../../b/./c.bin", O_WRONLY | O_CREAT));
	/* The path gets 1199 characters, the prefix and 1194 x; the last byte stays zero as static
	   storage. */
	for (i = 0; i < 5; i++)
		longPath[i] = "host:"[i];
	for (; i < (int)sizeof(longPath) - 1; i++)
		longPath[i] = 'x';
	results[9] = ioOpen(longPath, O_WRONLY | O_CREAT);
}

static void printing(void)
{
	Kprintf("%d-%s%%\n", 5, "ab");
	/* The character argument is 0x165, whose low byte is the letter e. */
	Kprintf("|%ld %lx %ls %c%5.1f|\n", 7, 0xab, "cd", 'e' + 0x100, 3);
	Kprintf("%1500d|", 1);
}

static void passThrough(void)
{
	results[4] = ioOpen("host:in.bin", O_RDONLY);
	results[5] = ioOpen("cdrom0:\\SYSTEM.CNF", O_RDONLY);
}

int main(void)
{
	switch (results[0])
	{
		case 0: roundTrip(); break;
		case 1: manyOpens(); break;
		case 2: containment(); break;
		case 3: printing(); break;
		case 4: passThrough(); break;
	}
	return 0;
}
