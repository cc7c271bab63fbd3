# A test BIOS's reset routine that hands over to an ELF as a BIOS hands over to its shell. The
# IOP (told apart by PRid) waits for ever. The EE finds the module "BOOTELF" through the ROM
# directory, copies the ELF's PT_LOAD segments into RAM and clears their bss, then leaves at
# 0x82000 a jump to the ELF's entry, a word pointing at the shell name and, at 0x82100, the
# name "rom0:OSDSYS", and jumps to 0x82000: the emulator's boot hook and ELF-entry hook run there.
	.set noreorder
	.set noat
	.text
	.globl _start
_start:
	mfc0	$t0, $15		# PRid: the EE's implementation number is 0x2e
	srl	$t0, $t0, 8
	andi	$t0, $t0, 0xff
	li	$t1, 0x2e
	bne	$t0, $t1, wait
	nop

	# The directory's 16-byte records lie at 0x2700 inside RESET: a name of 10 bytes, the
	# extended-information size, the module size. A module starts where the sizes before it,
	# each rounded up to 16, end.
	lui	$s0, 0xbfc0		# the module
	lui	$s1, 0xbfc0
	ori	$s1, $s1, 0x2700	# the record
	li	$t2, 0x544f4f42		# "BOOT"
	li	$t3, 0x00464c45		# "ELF\0"
find:
	lw	$t4, 0($s1)
	beq	$t4, $zero, wait	# the end record: no such module
	lw	$t5, 12($s1)
	bne	$t4, $t2, next
	lw	$t6, 4($s1)
	beq	$t6, $t3, found
	nop
next:
	addiu	$t5, $t5, 15
	li	$t7, -16
	and	$t5, $t5, $t7
	addu	$s0, $s0, $t5
	b	find
	addiu	$s1, $s1, 16

found:
	lw	$s2, 28($s0)		# e_phoff
	addu	$s2, $s2, $s0
	lhu	$s4, 42($s0)		# e_phentsize
	lhu	$s3, 44($s0)		# e_phnum
segment:
	beq	$s3, $zero, loaded
	lw	$t0, 0($s2)		# p_type
	li	$t1, 1			# PT_LOAD
	bne	$t0, $t1, segment_next
	lw	$t2, 4($s2)		# p_offset
	addu	$t2, $t2, $s0
	lw	$t3, 8($s2)		# p_vaddr
	lw	$t4, 16($s2)		# p_filesz
	lw	$t5, 20($s2)		# p_memsz
	addu	$t6, $t3, $t4
	addu	$t7, $t3, $t5
copy:
	beq	$t3, $t6, clear
	nop
	lbu	$t0, 0($t2)
	sb	$t0, 0($t3)
	addiu	$t2, $t2, 1
	b	copy
	addiu	$t3, $t3, 1
clear:
	beq	$t3, $t7, segment_next
	nop
	sb	$zero, 0($t3)
	b	clear
	addiu	$t3, $t3, 1
segment_next:
	addiu	$s3, $s3, -1
	b	segment
	addu	$s2, $s2, $s4

loaded:
	lw	$t0, 24($s0)		# e_entry
	srl	$t1, $t0, 2		# "j entry"
	li	$t2, 0x03ffffff
	and	$t1, $t1, $t2
	lui	$t2, 0x0800
	or	$t1, $t1, $t2
	lui	$t3, 0x0008
	ori	$t3, $t3, 0x2000	# 0x82000
	sw	$t1, 0($t3)
	sw	$zero, 4($t3)
	ori	$t4, $t3, 0x0100	# 0x82100
	sw	$t4, 8($t3)
	li	$t5, 0x306d6f72		# "rom0"
	sw	$t5, 0($t4)
	li	$t5, 0x44534f3a		# ":OSD"
	sw	$t5, 4($t4)
	li	$t5, 0x00535953		# "SYS\0"
	sw	$t5, 8($t4)
	jr	$t3
	nop

wait:
	b	wait
	nop
