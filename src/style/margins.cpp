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
int IntOr(const ThtVariant& v, int d) { return VarIsInt(v) && VarInt(v) != IntNullMarker ? VarInt(v) : d; }

bool UsesBaseHeight(int i) {
  switch (i) {
    case piMinHeight: case piMaxHeight: case MarginTop: case MarginBottom: case PaddingTop:
    case PaddingBottom: case BorderTopWidth: case BorderBottomWidth: case piHeight: case piTop:
    case LineHeight:
      return true;
    default:
      return false;
  }
}

bool BorderWidthKeyword(const htString& s, int& w) {
  if (s == u"thin") w = 2;
  else if (s == u"medium") w = 4;
  else if (s == u"thick") w = 6;
  else return false;
  return true;
}

}  // namespace

int VMargToMarg(const ThtVariant& V, bool Relative, int Base, int EmSize, int ExSize, int Default) {
  if (VarIsStr(V)) return LengthConv(VarStr(V), Relative, Base, EmSize, ExSize, Default);
  return IntOr(V, Default);
}

void ConvMargProp(ThtPropertyIndex I, const ThtVMarginArray& VM, ThtConvData& CD, ThtMarginArray& M) {
  const ThtVariant& v = VM[I];
  const bool isStr = VarIsStr(v);
  const htString& s = VarStr(v);
  const int base = UsesBaseHeight(I) ? CD.BaseHeight : CD.BaseWidth;
  auto length = [&](int def) { return LengthConv(s, false, base, CD.EmSize, CD.ExSize, def); };
  if (isStr && UsesBaseHeight(I) && s.find(u'%') != htString::npos) NoteBaseHeightUse();

  switch (I) {
    case BackgroundColor:
    case BorderTopColor:
    case BorderRightColor:
    case BorderBottomColor:
    case BorderLeftColor:
      if (isStr) {
        TColor c;
        if (TryStrToColor(s, false, c)) M[I] = static_cast<int>(c);
      } else if (VarIsEmpty(v) || VarIsIntNull(v) || !VarIsInt(v)) {
        M[I] = static_cast<int>(clNone);
      } else {
        M[I] = VarInt(v);
      }
      break;

    case piMinHeight:
    case piMaxHeight:
    case piHeight:
      if (isStr) {
        M[I] = length(0);
        if (s.find(u'%') != htString::npos)
          M[I] -= M[BorderTopWidth] + M[BorderBottomWidth] + M[PaddingTop] + M[PaddingBottom];
      } else {
        M[I] = IntOr(v, 0);
      }
      break;

    case piMinWidth:
    case piMaxWidth:
      M[I] = isStr ? length(AutoMarker) : IntOr(v, 0);
      break;

    case BoxSizing: {
      ThtBoxSizing b = ContentBox;
      if (isStr) M[I] = TryStrToBoxSizing(s, b) ? b : 0;
      else M[I] = VarIsInt(v) && (VarInt(v) == ContentBox || VarInt(v) == BorderBox) ? VarInt(v) : 0;
      break;
    }

    case MarginTop:
    case MarginBottom:
      if (isStr) {
        M[I] = length(0);
      } else if (VarIsInt(v) && VarInt(v) == ParagraphMarginMarker) {
        M[I] = 14;
        CD.IsAutoParagraph.Include(I);
      } else {
        M[I] = IntOr(v, 0);
      }
      break;

    case MarginRight:
    case MarginLeft:
      if (isStr && s == u"auto") {
        M[I] = AutoMarker;
        ++CD.AutoCount;
      } else {
        M[I] = isStr ? length(0) : IntOr(v, 0);
      }
      break;

    case PaddingTop:
    case PaddingRight:
    case PaddingBottom:
    case PaddingLeft:
    case BorderSpacingHorz:
    case BorderSpacingVert:
      M[I] = isStr ? length(0) : IntOr(v, 0);
      break;

    case BorderTopWidth:
    case BorderRightWidth:
    case BorderBottomWidth:
    case BorderLeftWidth: {
      const ThtVariant& style = VM[I + 8];
      if (VarIsInt(style) && VarInt(style) == bssNone) {
        M[I] = 0;
      } else if (isStr) {
        int w;
        M[I] = BorderWidthKeyword(s, w) ? w : length(CD.BorderWidth);
      } else if (VarIsIntNull(v)) {
        M[I] = CD.BorderWidth;
      } else if (VarIsInt(v)) {
        M[I] = VarInt(v);
      }  // anything else leaves M[I] as it is
      break;
    }

    case piWidth:
      M[I] = isStr ? length(AutoMarker) : IntOr(v, AutoMarker);
      if (M[I] == AutoMarker) ++CD.AutoCount;
      break;

    case piTop:
    case piRight:
    case piBottom:
    case piLeft:
      M[I] = isStr ? length(AutoMarker) : IntOr(v, AutoMarker);
      break;

    default:  // background image, position, repeat and attachment; border styles
      M[I] = isStr ? length(0) : IntOr(v, 0);
  }
}

void ConvMargArray(const ThtVMarginArray& VM, int BaseWidth, int BaseHeight, int EmSize, int ExSize,
                   int BorderWidth, int& AutoCount, ThtMarginArray& M) {
  ThtConvData cd = ConvData(BaseWidth, BaseHeight, EmSize, ExSize, BorderWidth, 0);
  for (int i = LowMarginIndex; i <= HighMarginIndex; ++i)
    if (i != MarginTop && i != MarginBottom) ConvMargProp(static_cast<ThtPropertyIndex>(i), VM, cd, M);
  AutoCount = cd.AutoCount;
}

void ConvVertMargins(const ThtVMarginArray& VM, ThtConvData& CD, ThtMarginArray& M) {
  static constexpr ThtPropertyIndex order[] = {PaddingTop, BorderTopWidth, MarginTop,
                                               piHeight,   piMinHeight,    piMaxHeight,
                                               MarginBottom, BorderBottomWidth, PaddingBottom};
  for (ThtPropertyIndex i : order) ConvMargProp(i, VM, CD, M);
}

void ConvInlineMargArray(const ThtVMarginArray& VM, int BaseWidth, int BaseHeight, int EmSize, int ExSize,
                         int BorderWidth, ThtMarginArray& M) {
  auto intOrNull = [](const ThtVariant& v) { return VarIsInt(v) ? VarInt(v) : IntNullMarker; };
  for (int i = LowMarginIndex; i <= HighMarginIndex; ++i) {
    const ThtVariant& v = VM[i];
    const htString& s = VarStr(v);
    if ((i >= piMinHeight && i <= piMaxWidth) || (i >= MarginTop && i <= MarginLeft)) {
      M[i] = VarIsStr(v) ? LengthConv(s, false, BaseWidth, EmSize, ExSize, 0) : intOrNull(v);
    } else if (i >= BorderTopWidth && i <= BorderLeftWidth) {
      const ThtVariant& style = VM[i + 8];
      if (VarIsInt(style) && VarInt(style) == bssNone) {
        M[i] = 0;
      } else if (VarIsStr(v)) {
        int w;
        M[i] = BorderWidthKeyword(s, w) ? w : LengthConv(s, false, BaseWidth, EmSize, ExSize, BorderWidth);
      } else if (VarIsIntNull(v)) {
        M[i] = 4;
      } else if (VarIsInt(v)) {
        M[i] = VarInt(v);
      }
    } else if (i == piWidth || i == piHeight) {
      M[i] = VarIsStr(v) ? LengthConv(s, false, BaseWidth, EmSize, ExSize, AutoMarker) : intOrNull(v);
    }
  }
}

void ConvMargArrayForCellPadding(const ThtVMarginArray& VM, int EmSize, int ExSize, ThtMarginArray& M) {
  for (int i = PaddingTop; i <= PaddingLeft; ++i) {
    const ThtVariant& v = VM[i];
    if (VarIsStr(v)) M[i] = LengthConv(VarStr(v), false, -100, EmSize, ExSize, 0);
    else M[i] = IntOr(v, -1);
  }
}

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
  auto rnd = [](double x) {
    return static_cast<int>(std::clamp<int64_t>(Round(x), 0, std::numeric_limits<int>::max()));
  };
  if (W > MaxW) {
    if (H < MinH) {
      RW = MaxW;
      RH = MinH;
    } else {
      double rw = static_cast<double>(MaxW) / W;
      if (H > MaxH && static_cast<double>(MaxH) / H < rw) {
        RW = std::max(MinW, rnd(static_cast<double>(W) * MaxH / H));
        RH = MaxH;
      } else {
        RW = MaxW;
        RH = std::max(MinH, rnd(H * rw));
      }
    }
  } else if (W < MinW) {
    if (H > MaxH) {
      RW = MinW;
      RH = MaxH;
    } else {
      double rw = static_cast<double>(MinW) / W;
      if (H < MinH && static_cast<double>(MinH) / H >= rw) {
        RW = std::min(MaxW, rnd(static_cast<double>(W) * MinH / H));
        RH = MinH;
      } else {
        RW = MinW;
        RH = std::min(MaxH, rnd(H * rw));
      }
    }
  } else if (H > MaxH) {
    RW = std::max(static_cast<int>(static_cast<int64_t>(MaxH) * W / H), MinW);
    RH = MaxH;
  } else if (H < MinH) {
    RW = std::min(static_cast<int>(std::min<int64_t>(static_cast<int64_t>(MinH) * W / H, Big)), MaxW);
    RH = MinH;
  } else {
    RW = W;
    RH = H;
  }
}

}  // namespace pagivo
