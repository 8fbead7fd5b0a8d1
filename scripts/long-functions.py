#!/usr/bin/env python3
"""Lists the C++ functions in a tree whose bodies are longer than a limit.

    scripts/long-functions.py [--limit N] [DIR ...]      (default: 150 lines, src/)

A function's length is the count of lines from its opening brace to its closing one;
lambdas and local classes count as part of the function that holds them. Comments, strings
and preprocessor lines are read past. Prints one line a function, longest first:
LINES FILE:LINE NAME, and exits 0.
"""
import argparse
import os
import re
import sys


def strip(text):
    """Blanks comments, string and character literals and preprocessor lines, keeping lines."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == '#':
            # a preprocessor line, with its continuations
            while i < n and text[i] != '\n':
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    out.append('\n')
                    i += 2
                    continue
                i += 1
            continue
        if c == '\n':
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            at_line_start = False
        if text.startswith('//', i):
            while i < n and text[i] != '\n':
                i += 1
            continue
        if text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            end = ')' + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
            continue
        if c in '"\'':
            if c == "'" and i > 0 and text[i - 1].isalnum() and text[i - 2:i].lower() != "u8" \
                    and not text[i - 1] in 'uUL':
                out.append(c)  # a digit separator (1'000)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (min(j, n) - i - 1) + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def functions(path):
    text = strip(open(path, encoding='utf-8', errors='replace').read())
    stack = []  # kinds: 'ns', 'class', 'func', 'block'
    results = []
    head_start = 0
    line = 1
    for i, c in enumerate(text):
        if c == '\n':
            line += 1
        elif c in ';':
            if not stack or stack[-1][0] in ('ns', 'class'):
                head_start = i + 1
        elif c == '{':
            head = text[head_start:i]
            outer = stack[-1][0] if stack else 'ns'
            if outer in ('func', 'block'):
                kind = 'block'
            elif re.search(r'\bnamespace\b', head) or re.search(r'extern\s*"', head) or \
                    head.strip().endswith('extern'):
                kind = 'ns'
            elif re.search(r'\b(class|struct|union|enum)\b[^()]*$', head.replace('\n', ' ')):
                kind = 'class'
            elif ')' in head:
                kind = 'func'
            else:
                kind = 'block'  # an initializer or a table at namespace or class scope
            name = ''
            if kind == 'func':
                flat = ' '.join(head.split())
                m = re.search(r'([~\w:<>]+(?:operator\s*\S+?)?)\s*\(', flat)
                name = m.group(1) if m else flat[:60]
            stack.append((kind, line, name))
            head_start = i + 1
        elif c == '}':
            if stack:
                kind, start, name = stack.pop()
                if kind == 'func':
                    results.append((line - start + 1, start, name))
            if not stack or stack[-1][0] in ('ns', 'class'):
                head_start = i + 1
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--limit', type=int, default=150)
    ap.add_argument('dirs', nargs='*', default=['src'])
    a = ap.parse_args()
    found = []
    for d in a.dirs:
        for root, _, files in os.walk(d):
            for f in sorted(files):
                if f.endswith(('.cpp', '.h', '.cc', '.hpp')):
                    p = os.path.join(root, f)
                    for n, start, name in functions(p):
                        if n > a.limit:
                            found.append((n, p, start, name))
    for n, p, start, name in sorted(found, key=lambda r: -r[0]):
        print(f'{n:5d} {p}:{start} {name}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
