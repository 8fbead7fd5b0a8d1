// Conversion of the margin, padding, border and size slots of a property set into pixels.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/math.h"
#include "common/strings.h"
#include "style/base_height_uses.h"
#include "style/properties.h"

namespace pagivo {

namespace {

// Integer other than IntNullMarker: itself; else d.
int IntOr(const ThtVariant& V, int D) { return VarIsInt(V) && VarInt(V) != IntNullMarker ? VarInt(V) : D; }

// Tells ConvMargProp which properties take their percentages from BaseHeight; it also limits which
// percentages are reported through NoteBaseHeightUse.
bool UsesBaseHeight(int I) {
  switch (I) {
    case piMinHeight: case piMaxHeight: case MarginTop: case MarginBottom: case PaddingTop:
    case PaddingBottom: case BorderTopWidth: case BorderBottomWidth: case piHeight: case piTop:
    case LineHeight:
      return true;
    default:
      return false;
  }
}

// W is set only when the result is true; on false the callers read the text as a length instead.
bool BorderWidthKeyword(const htString& S, int& W) {
  if (S == u"thin") W = 2;
  else if (S == u"medium") W = 4;
  else if (S == u"thick") W = 6;
  else return false;
  return true;
}

}  // namespace

// Text goes through LengthConv, while an integer is taken as pixels already and returned
// unchanged. IntNullMarker, an unassigned value and unreadable text all end as Default.
int VMargToMarg(const ThtVariant& V, bool Relative, int Base, int EmSize, int ExSize, int Default) {
  if (VarIsStr(V)) return LengthConv(VarStr(V), Relative, Base, EmSize, ExSize, Default);
  return IntOr(V, Default);
}

void ConvMargProp(ThtPropertyIndex I, const ThtVMarginArray& VM, ThtConvData& CD, ThtMarginArray& M) {
  const ThtVariant& V = VM[I];
  const bool IsStr = VarIsStr(V);
  const htString& s = VarStr(V);
  const int base = UsesBaseHeight(I) ? CD.BaseHeight : CD.BaseWidth;
  auto Length = [&](int Def) { return LengthConv(s, false, base, CD.EmSize, CD.ExSize, Def); };
  if (IsStr && UsesBaseHeight(I) && s.find(u'%') != htString::npos) NoteBaseHeightUse();

  switch (I) {
    case BackgroundColor:
    case BorderTopColor:
    case BorderRightColor:
    case BorderBottomColor:
    case BorderLeftColor:
      if (IsStr) {
        TColor C;
        // A colour that cannot be read leaves M[I] as it was.
        if (TryStrToColor(s, false, C)) M[I] = static_cast<int>(C);
      } else if (VarIsEmpty(V) || VarIsIntNull(V) || !VarIsInt(V)) {
        M[I] = static_cast<int>(clNone);
      } else {
        M[I] = VarInt(V);
      }
      break;

    case piMinHeight:
    case piMaxHeight:
    case piHeight:
      if (IsStr) {
        M[I] = Length(0);
        // A percentage height counts as the outer height, so borders and paddings come off: "50%"
        // of 400 with borders of 2 and paddings of 10 gives 200 - 24 = 176. Those four slots of M
        // must hold valid numbers before this runs.
        if (s.find(u'%') != htString::npos)
          M[I] -= M[BorderTopWidth] + M[BorderBottomWidth] + M[PaddingTop] + M[PaddingBottom];
      } else {
        M[I] = IntOr(V, 0);
      }
      break;

    case piMinWidth:
    case piMaxWidth:
      // Unreadable text gives AutoMarker and a missing value 0. Neither is above 0, so
      // ApplyBoxSettings and ApplyBoxWidthSettings treat both as no limit.
      M[I] = IsStr ? Length(AutoMarker) : IntOr(V, 0);
      break;

    case BoxSizing: {
      ThtBoxSizing B = ContentBox;
      if (IsStr) M[I] = TryStrToBoxSizing(s, B) ? B : 0;
      else M[I] = VarIsInt(V) && (VarInt(V) == ContentBox || VarInt(V) == BorderBox) ? VarInt(V) : 0;
      break;
    }

    case MarginTop:
    case MarginBottom:
      if (IsStr) {
        M[I] = Length(0);
      } else if (VarIsInt(V) && VarInt(V) == ParagraphMarginMarker) {
        // The index is recorded in IsAutoParagraph so that this 14 can be told from a margin of 14
        // pixels in the sheet.
        M[I] = 14;
        CD.IsAutoParagraph.Include(I);
      } else {
        M[I] = IntOr(V, 0);
      }
      break;

    case MarginRight:
    case MarginLeft:
      if (IsStr && s == u"auto") {
        M[I] = AutoMarker;
        // AutoCount covers the left and right margins and the width, so it reaches at most 3 in
        // one pass over the slots.
        ++CD.AutoCount;
      } else {
        M[I] = IsStr ? Length(0) : IntOr(V, 0);
      }
      break;

    case PaddingTop:
    case PaddingRight:
    case PaddingBottom:
    case PaddingLeft:
    case BorderSpacingHorz:
    case BorderSpacingVert:
      M[I] = IsStr ? Length(0) : IntOr(V, 0);
      break;

    case BorderTopWidth:
    case BorderRightWidth:
    case BorderBottomWidth:
    case BorderLeftWidth: {
      // The style of a border lies eight slots after its width, a distance the order of the
      // property indices must keep. A style of none makes the width 0 whatever was written.
      const ThtVariant& Style = VM[I + 8];
      if (VarIsInt(Style) && VarInt(Style) == bssNone) {
        M[I] = 0;
      } else if (IsStr) {
        int W;
        M[I] = BorderWidthKeyword(s, W) ? W : Length(CD.BorderWidth);
      } else if (VarIsIntNull(V)) {
        M[I] = CD.BorderWidth;
      } else if (VarIsInt(V)) {
        M[I] = VarInt(V);
      }  // anything else leaves M[I] as it is
      break;
    }

    case piWidth:
      // A missing or unreadable width counts as auto, just like a written one.
      M[I] = IsStr ? Length(AutoMarker) : IntOr(V, AutoMarker);
      if (M[I] == AutoMarker) ++CD.AutoCount;
      break;

    case piTop:
    case piRight:
    case piBottom:
    case piLeft:
      M[I] = IsStr ? Length(AutoMarker) : IntOr(V, AutoMarker);
      break;

    default:  // background image, position, repeat and attachment; border styles
      M[I] = IsStr ? Length(0) : IntOr(V, 0);
  }
}

// Leaves MarginTop and MarginBottom untouched in M; ConvVertMargins converts those. AutoCount is
// overwritten, not added to.
void ConvMargArray(const ThtVMarginArray& VM, int BaseWidth, int BaseHeight, int EmSize, int ExSize,
                   int BorderWidth, int& AutoCount, ThtMarginArray& M) {
  ThtConvData Cd = ConvData(BaseWidth, BaseHeight, EmSize, ExSize, BorderWidth, 0);
  for (int I = LowMarginIndex; I <= HighMarginIndex; ++I)
    if (I != MarginTop && I != MarginBottom) ConvMargProp(static_cast<ThtPropertyIndex>(I), VM, Cd, M);
  AutoCount = Cd.AutoCount;
}

void ConvVertMargins(const ThtVMarginArray& VM, ThtConvData& CD, ThtMarginArray& M) {
  // PaddingTop and BorderTopWidth come before the heights because a percentage height subtracts
  // them. The bottom border and padding it subtracts are the ones M already holds, for instance
  // from ConvMargArray.
  static constexpr ThtPropertyIndex Order[] = {PaddingTop, BorderTopWidth, MarginTop,
                                               piHeight,   piMinHeight,    piMaxHeight,
                                               MarginBottom, BorderBottomWidth, PaddingBottom};
  for (ThtPropertyIndex I : Order) ConvMargProp(I, VM, CD, M);
}

// Differs from ConvMargProp in that percentages are taken of BaseWidth for heights and vertical
// margins too, and a missing size or margin stays IntNullMarker, so the caller can tell it from 0.
// Slots outside the groups tested here, such as paddings and colours, are not written.
void ConvInlineMargArray(const ThtVMarginArray& VM, int BaseWidth, int BaseHeight, int EmSize, int ExSize,
                         int BorderWidth, ThtMarginArray& M) {
  auto IntOrNull = [](const ThtVariant& V) { return VarIsInt(V) ? VarInt(V) : IntNullMarker; };
  for (int I = LowMarginIndex; I <= HighMarginIndex; ++I) {
    const ThtVariant& V = VM[I];
    const htString& S = VarStr(V);
    if ((I >= piMinHeight && I <= piMaxWidth) || (I >= MarginTop && I <= MarginLeft)) {
      M[I] = VarIsStr(V) ? LengthConv(S, false, BaseWidth, EmSize, ExSize, 0) : IntOrNull(V);
    } else if (I >= BorderTopWidth && I <= BorderLeftWidth) {
      const ThtVariant& Style = VM[I + 8];
      if (VarIsInt(Style) && VarInt(Style) == bssNone) {
        M[I] = 0;
      } else if (VarIsStr(V)) {
        int W;
        M[I] = BorderWidthKeyword(S, W) ? W : LengthConv(S, false, BaseWidth, EmSize, ExSize, BorderWidth);
      } else if (VarIsIntNull(V)) {
        M[I] = 4;
      } else if (VarIsInt(V)) {
        M[I] = VarInt(V);
      }
    } else if (I == piWidth || I == piHeight) {
      M[I] = VarIsStr(V) ? LengthConv(S, false, BaseWidth, EmSize, ExSize, AutoMarker) : IntOrNull(V);
    }
  }
}

void ConvMargArrayForCellPadding(const ThtVMarginArray& VM, int EmSize, int ExSize, ThtMarginArray& M) {
  for (int I = PaddingTop; I <= PaddingLeft; ++I) {
    const ThtVariant& V = VM[I];
    // The base of -100 turns a percentage into a negative number, which keeps it apart from
    // pixels: "5%" gives -5 and "5px" gives 5.
    if (VarIsStr(V)) M[I] = LengthConv(VarStr(V), false, -100, EmSize, ExSize, 0);
    else M[I] = IntOr(V, -1);
  }
}

// The limits are applied before the border box is reduced to its content, since they apply to the
// outer width there: a width of 300 with a maximum of 200, borders of 1 and paddings of 10 becomes
// 200 - 22 = 178. The minimum comes last and so wins over a smaller maximum. Auto sizes are
// negative and pass through unchanged.
void ApplyBoxSettings(ThtMarginArray& M) {
  if (M[piWidth] > 0) {
    if (M[piMaxWidth] > 0) M[piWidth] = std::min(M[piWidth], M[piMaxWidth]);
    if (M[piMinWidth] > 0) M[piWidth] = std::max(M[piWidth], M[piMinWidth]);
  }
  if (M[BoxSizing] == BorderBox) {
    // A border box smaller than its borders and paddings leaves no room for content.
    if (M[piWidth] >= 0)
      M[piWidth] = std::max(0, M[piWidth] - (M[BorderLeftWidth] + M[BorderRightWidth] + M[PaddingLeft] +
                                             M[PaddingRight]));
    if (M[piHeight] >= 0)
      M[piHeight] = std::max(0, M[piHeight] - (M[BorderTopWidth] + M[BorderBottomWidth] + M[PaddingTop] +
                                               M[PaddingBottom]));
  }
}

// Also tightens the caller's range: a maximum of 400 lowers a MaxWidth of 600 to 400, but never
// raises a smaller one. An auto width, being negative, stays auto under a maximum and becomes the
// minimum when one is set.
void ApplyBoxWidthSettings(ThtMarginArray& M, int& MinWidth, int& MaxWidth) {
  if (M[piMaxWidth] > 0) {
    M[piWidth] = std::min(M[piWidth], M[piMaxWidth]);
    MaxWidth = std::min(M[piMaxWidth], MaxWidth);
  }
  if (M[piMinWidth] > 0) {
    M[piWidth] = std::max(M[piMinWidth], M[piWidth]);
    MinWidth = std::max(M[piMinWidth], MinWidth);
  }
}

// Fits an image-like size W x H into the limits while keeping its ratio where they allow it, along
// the lines of the CSS table for automatic sizes. A negative maximum means none, and a maximum
// below its minimum is raised to it.
void CalcAutoMinMaxConstraints(int W, int H, int MinW, int MaxW, int MinH, int MaxH, int& RW, int& RH) {
  const int Big = std::numeric_limits<int>::max();
  if (MinW < 0) MinW = 0;
  if (MinH < 0) MinH = 0;
  if (MaxW < 0) MaxW = Big;
  if (MaxH < 0) MaxH = Big;
  if (MaxW < MinW) MaxW = MinW;
  if (MaxH < MinH) MaxH = MinH;
  // Without an intrinsic size there is no ratio to keep: clamp each dimension on its own.
  if (W < 1 || H < 1) {
    RW = std::clamp(std::max(W, 0), MinW, MaxW);
    RH = std::clamp(std::max(H, 0), MinH, MaxH);
    return;
  }
  auto Rnd = [](double X) {
    return static_cast<int>(std::clamp<int64_t>(Round(X), 0, std::numeric_limits<int>::max()));
  };
  if (W > MaxW) {
    // Too wide yet too low: no scaling can satisfy both limits, so the ratio is given up. 900 x 20
    // with MaxW 300 and MinH 50 becomes 300 x 50.
    if (H < MinH) {
      RW = MaxW;
      RH = MinH;
    } else {
      double Rw = static_cast<double>(MaxW) / W;
      // When both sides are too large, the smaller factor decides: 800 x 600 within 400 x 150 has
      // factors 0.5 and 0.25 and becomes 200 x 150.
      if (H > MaxH && static_cast<double>(MaxH) / H < Rw) {
        RW = std::max(MinW, Rnd(static_cast<double>(W) * MaxH / H));
        RH = MaxH;
      } else {
        RW = MaxW;
        RH = std::max(MinH, Rnd(H * Rw));
      }
    }
  } else if (W < MinW) {
    if (H > MaxH) {
      RW = MinW;
      RH = MaxH;
    } else {
      double Rw = static_cast<double>(MinW) / W;
      // When enlarging, the larger factor decides: 50 x 20 with minimums of 100 and 80 has factors
      // 2 and 4 and becomes 200 x 80, unless MaxW cuts the width.
      if (H < MinH && static_cast<double>(MinH) / H >= Rw) {
        RW = std::min(MaxW, Rnd(static_cast<double>(W) * MinH / H));
        RH = MinH;
      } else {
        RW = MinW;
        RH = std::min(MaxH, Rnd(H * Rw));
      }
    }
  } else if (H > MaxH) {
    RW = std::max(static_cast<int>(static_cast<int64_t>(MaxH) * W / H), MinW);
    RH = MaxH;
  } else if (H < MinH) {
    // The product needs 64 bits, and the enlarged width can still exceed int, so it is capped
    // before the cast. The shrinking case above needs no cap, as its result is below W.
    RW = std::min(static_cast<int>(std::min<int64_t>(static_cast<int64_t>(MinH) * W / H, Big)), MaxW);
    RH = MinH;
  } else {
    RW = W;
    RH = H;
  }
}

}  // namespace pagivo
