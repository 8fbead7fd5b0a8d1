#include "text/converters.h"

namespace pagivo {

// Provisional: every converter decodes like the base class until the tables land.
void TBuffConvUTF7::Assign(const TBuffConverter& Source) { TBuffConverter::Assign(Source); }
uint8_t TBuffConvUTF7::State() const { return 0; }
htChar TBuffConvUTF7::NextChar() { return TBuffConverter::NextChar(); }
htChar TBuffConvUTF8::NextChar() { return TBuffConverter::NextChar(); }
void TBuffConvSingleByteMap::Assign(const TBuffConverter& Source) { TBuffConverter::Assign(Source); UpdateMap(); }
void TBuffConvSingleByteMap::UpdateMap() { for (int i = 0; i < 256; ++i) FMap[i] = htChar(i); }
void TBuffConvHighMap::Assign(const TBuffConverter& Source) { TBuffConverter::Assign(Source); UpdateMap(); }
void TBuffConvHighMap::UpdateMap() { for (int i = 0; i < 128; ++i) FMap[i] = htChar(i + 0x80); }
void TBuffConvIsoMap::Assign(const TBuffConverter& Source) { TBuffConverter::Assign(Source); UpdateMap(); }
void TBuffConvIsoMap::UpdateMap() { for (int i = 0; i < 96; ++i) FMap[i] = htChar(i + 0xA0); }
htChar TBuffConvShiftJis932::NextChar() { return TBuffConverter::NextChar(); }
htChar TBuffConvBig5CP950::NextChar() { return TBuffConverter::NextChar(); }
void TBuffConvSingleByte::Assign(const TBuffConverter& Source) { TBuffConverter::Assign(Source); }
htChar TBuffConvSingleByte::NextChar() { return TBuffConverter::NextChar(); }
void TBuffConvSingleByte::UpdateDecoder() {}
void TBuffConvDoubleByte::Assign(const TBuffConverter& Source) { TBuffConverter::Assign(Source); }
htChar TBuffConvDoubleByte::NextChar() { return TBuffConverter::NextChar(); }
void TBuffConvDoubleByte::UpdateDecoder() {}
htChar TBuffConvIBM936::NextChar() { return TBuffConverter::NextChar(); }
htChar TBuffConvHangeul949::NextChar() { return TBuffConverter::NextChar(); }
htChar TBuffConvGB18030::NextChar() { return TBuffConverter::NextChar(); }
htChar TBuffConvEUC_JP::NextChar() { return TBuffConverter::NextChar(); }
void TBuffConvISO2022JP::Assign(const TBuffConverter& Source) { TBuffConverter::Assign(Source); }
htChar TBuffConvISO2022JP::NextChar() { return TBuffConverter::NextChar(); }
void TBuffConvISO2022KR::Assign(const TBuffConverter& Source) { TBuffConverter::Assign(Source); }
htChar TBuffConvISO2022KR::NextChar() { return TBuffConverter::NextChar(); }
void TBuffConvISO2022CN::Assign(const TBuffConverter& Source) { TBuffConverter::Assign(Source); }
htChar TBuffConvISO2022CN::NextChar() { return TBuffConverter::NextChar(); }

}  // namespace pagivo
