// Finding a bracketed expression in a text, as the report object's expression replacement
// asks for it.
#pragma once

#include "common/types.h"

namespace pagivo {

// Looks for Open at or after position i (1-based) and for the Close that ends it, and
// returns the text between them. Then i and j are the first and last positions of the whole
// bracketed text (Open included through Close). When there is none, j := i (so i = j) and the
// result is empty. Inside the brackets, a nested Open ... Close pair is skipped (when Open and
// Close differ), and so is a Close inside a quoted string ('...' or "..."); when quotes leave
// the brackets unclosed, the first Close that balances them ends the expression instead.
htString nzoGetBrackedVariableW(const htString& S, const htString& Open, const htString& Close,
                                int& I, int& J);

}  // namespace pagivo
