/* The video timing and the EE timers seen from a guest program: interrupts of both blanks in
   both video modes, the timers' clock sources against Count, a target interrupt and its flag,
   a count above COMP waiting for the overflow, an interrupt held while IE is clear, and the
   COP0 timer, the VBLANK gate modes 0 and 1 and the DMAC's interrupt. The host reads the interrupt log and the results. */
#include "GuestLib.h"

#define REG(a) (*(volatile uint32_t*)(a))
#define INTC_STAT 0xb000f000
#define INTC_MASK 0xb000f010
#define T_COUNT(n) (0xb0000000 + (n) * 0x800)
#define T_MODE(n) (T_COUNT(n) + 0x10)
#define T_COMP(n) (T_COUNT(n) + 0x20)
#define GS_SMODE1 0xb2000010
#define D_CTRL 0xb000e000
#define D_STAT 0xb000e010
#define SIF2_CHCR 0xb000c800
#define IRQ_COUNT REG(GUEST_IRQ_ADDR + GUEST_IRQ_COUNT)

#define STATUS_IE 0x1
#define STATUS_IM_INTC 0x400
#define STATUS_IM_DMAC 0x800
#define STATUS_IM_TIMER 0x8000
#define STATUS_EIE 0x10000
#define LINE_VBLANK_START (1u << 2)
#define LINE_VBLANK_END (1u << 3)
#define LINE_TIMER1 (1u << 10)
#define MODE_COUNTING 0x80
#define MODE_TARGET_IRQ 0x100
#define MODE_FLAGS 0xc00
#define MODE_GATE 0x4
#define MODE_GATE_VBLANK 0x8

static inline uint32_t cop0Count(void)
{
	uint32_t c;
	__asm__ volatile("mfc0 %0, $9" : "=r"(c));
	return c;
}

static inline void setStatus(uint32_t s)
{
	__asm__ volatile("mtc0 %0, $12\n\tsync.p" : : "r"(s));
}

static inline void setCompare(uint32_t c)
{
	__asm__ volatile("mtc0 %0, $11\n\tsync.p" : : "r"(c));
}

static void waitIrqs(uint32_t n)
{
	while (IRQ_COUNT < n)
		;
}

/* Polls an INTC line with interrupts off, acknowledging it before and after. */
static void waitLine(uint32_t line)
{
	REG(INTC_STAT) = line;
	while (!(REG(INTC_STAT) & line))
		;
	REG(INTC_STAT) = line;
}

static void spin(uint32_t n)
{
	for (volatile uint32_t i = 0; i < n; i++)
		;
}

int main(void)
{
	volatile uint32_t* r = GUEST_RESULTS;

	/* Both blanks, NTSC then PAL: five interrupts in each mode. */
	REG(INTC_MASK) = LINE_VBLANK_START | LINE_VBLANK_END;
	setStatus(STATUS_EIE | STATUS_IM_INTC | STATUS_IE);
	waitIrqs(5);
	setStatus(0);
	REG(GS_SMODE1) = 0x6000;
	setStatus(STATUS_EIE | STATUS_IM_INTC | STATUS_IE);
	waitIrqs(11);
	setStatus(0);
	REG(INTC_MASK) = LINE_VBLANK_START | LINE_VBLANK_END;
	REG(GS_SMODE1) = 0;
	r[0] = IRQ_COUNT;

	/* Clock sources 0-2: Count and timer ticks over the same stretch. */
	static const uint32_t spins[3] = {10000, 10000, 100000};
	for (uint32_t src = 0; src < 3; src++)
	{
		REG(T_MODE(0)) = MODE_COUNTING | src;
		REG(T_COUNT(0)) = 0;
		const uint32_t c0 = cop0Count();
		const uint32_t t0 = REG(T_COUNT(0));
		spin(spins[src]);
		const uint32_t t1 = REG(T_COUNT(0));
		const uint32_t c1 = cop0Count();
		r[1 + src * 2] = c1 - c0;
		r[2 + src * 2] = t1 - t0;
	}
	REG(T_MODE(0)) = 0;

	/* Clock source 3: lines between vertical-blank starts, polled with interrupts off. */
	REG(T_MODE(3)) = MODE_COUNTING | 3;
	REG(INTC_STAT) = LINE_VBLANK_START;
	for (uint32_t field = 0; field < 5; field++)
	{
		while (!(REG(INTC_STAT) & LINE_VBLANK_START))
			;
		r[8 + field] = REG(T_COUNT(3));
		REG(INTC_STAT) = LINE_VBLANK_START;
	}
	REG(T_MODE(3)) = 0;

	/* Target interrupt of timer 1, then its flag cleared by writing one. */
	const uint32_t targetIrq = IRQ_COUNT;
	REG(INTC_MASK) = LINE_TIMER1;
	REG(T_MODE(1)) = MODE_FLAGS;
	REG(T_COMP(1)) = 1000;
	REG(T_COUNT(1)) = 0;
	REG(T_MODE(1)) = MODE_COUNTING | MODE_TARGET_IRQ;
	r[13] = cop0Count();
	setStatus(STATUS_EIE | STATUS_IM_INTC | STATUS_IE);
	waitIrqs(targetIrq + 1);
	setStatus(0);
	r[14] = REG(T_MODE(1));
	REG(T_MODE(1)) = MODE_COUNTING | MODE_TARGET_IRQ | 0x400;
	r[15] = REG(T_MODE(1));

	/* A count above COMP passes the target until the timer has overflowed. */
	REG(T_MODE(1)) = MODE_FLAGS;
	REG(T_COMP(1)) = 10;
	REG(T_COUNT(1)) = 100;
	REG(T_MODE(1)) = MODE_COUNTING | MODE_TARGET_IRQ;
	r[16] = cop0Count();
	setStatus(STATUS_EIE | STATUS_IM_INTC | STATUS_IE);
	waitIrqs(targetIrq + 2);
	setStatus(0);

	/* With IE clear the raised line waits; setting IE takes it. */
	REG(T_MODE(1)) = MODE_FLAGS;
	REG(T_COMP(1)) = 50;
	REG(T_COUNT(1)) = 0;
	REG(T_MODE(1)) = MODE_COUNTING | MODE_TARGET_IRQ;
	setStatus(STATUS_EIE | STATUS_IM_INTC);
	spin(2000);
	r[17] = IRQ_COUNT - targetIrq;
	r[18] = REG(INTC_STAT) & LINE_TIMER1;
	setStatus(STATUS_EIE | STATUS_IM_INTC | STATUS_IE);
	waitIrqs(targetIrq + 3);
	setStatus(0);
	REG(T_MODE(1)) = MODE_FLAGS;
	REG(INTC_MASK) = LINE_TIMER1;

	/* The COP0 timer at Compare. */
	const uint32_t compare = cop0Count() + 20000;
	setCompare(compare);
	r[19] = compare;
	setStatus(STATUS_EIE | STATUS_IM_TIMER | STATUS_IE);
	waitIrqs(targetIrq + 4);
	setStatus(0);
	r[20] = IRQ_COUNT;

	/* VBLANK gate, mode 0: timer 2 counts during the vertical blank only. */
	REG(T_MODE(2)) = MODE_COUNTING | 2 | MODE_GATE | MODE_GATE_VBLANK;
	waitLine(LINE_VBLANK_START);
	r[21] = REG(T_COUNT(2));
	waitLine(LINE_VBLANK_START);
	r[22] = REG(T_COUNT(2));
	/* Mode 1: the count restarts when the vertical blank begins. */
	REG(T_MODE(2)) = MODE_COUNTING | 2 | MODE_GATE | MODE_GATE_VBLANK | 0x10;
	waitLine(LINE_VBLANK_START);
	r[23] = REG(T_COUNT(2));
	waitLine(LINE_VBLANK_END);
	r[24] = REG(T_COUNT(2));
	waitLine(LINE_VBLANK_START);
	r[25] = REG(T_COUNT(2));
	REG(T_MODE(2)) = 0;

	/* The DMAC's interrupt from a SIF2 start, its channel's mask set. */
	REG(D_CTRL) = 1;
	REG(D_STAT) = 1u << (16 + 7);
	setStatus(STATUS_EIE | STATUS_IM_DMAC | STATUS_IE);
	REG(SIF2_CHCR) = 0x100;
	waitIrqs(targetIrq + 5);
	setStatus(0);
	REG(D_STAT) = 1u << (16 + 7);
	r[26] = IRQ_COUNT;
	return 0;
}
