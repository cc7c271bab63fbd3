/* A guest program with code, initialised data and zeroed data, so that its ELF image has
   a text segment and a data segment whose memory size exceeds its file size. */
int scale = 5;
int table[4] = {1, 2, 3, 4};
int results[64];

void _start(void)
{
	for (int i = 0; i < 4; i++)
		results[i] = table[i] * scale;
	for (;;)
		__asm__ volatile("nop");
}
