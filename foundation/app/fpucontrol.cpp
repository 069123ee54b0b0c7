#include "foundation/app/fpucontrol.h"

#include <cstdint>

namespace {

#if defined(__x86_64__) || defined(__i386__)
struct TFpuState {
    uint16_t X87;
    uint32_t Mxcsr;
};

TFpuState ReadState()
{
    TFpuState s{};
    __asm__ __volatile__("fnstcw %0" : "=m"(s.X87));
    __asm__ __volatile__("stmxcsr %0" : "=m"(s.Mxcsr));
    return s;
}

void WriteState(TFpuState s)
{
    __asm__ __volatile__("fclex");
    __asm__ __volatile__("fldcw %0" : : "m"(s.X87));
    __asm__ __volatile__("ldmxcsr %0" : : "m"(s.Mxcsr));
}

// Captured while the library is loaded, before anything changed it.
const TFpuState kStartState = ReadState();
#endif

}  // namespace

void SetFPUControlWord(Word ControlWord)
{
#if defined(__x86_64__) || defined(__i386__)
    TFpuState s = ReadState();
    s.X87 = ControlWord;
    // The six exception mask bits sit at 0..5 of the x87 word and at 7..12 of
    // MXCSR, in the same order.
    uint32_t masks = (ControlWord & 0x3Fu) << 7;
    s.Mxcsr = (s.Mxcsr & ~(0x3Fu << 7)) | masks;
    s.Mxcsr &= ~0x3Fu;  // clear pending flags so an unmask does not fire at once
    WriteState(s);
#else
    (void)ControlWord;  // no such control word on this processor
#endif
}

Word GetFPUControlWord()
{
#if defined(__x86_64__) || defined(__i386__)
    return ReadState().X87;
#else
    return kFPUMaskAllExceptions;
#endif
}

void RestoreDefaultFPUControl()
{
#if defined(__x86_64__) || defined(__i386__)
    WriteState(kStartState);
#endif
}
