// URL and file-name utilities: pure string routines (no file access) that turn the names a
// document uses (links, image sources, style-sheet URLs) into file paths or absolute URLs.
// Positions are 1-based, as in the rest of the engine's string helpers.
//
// Two path forms
// --------------
// The routines named ...Dos work on Windows paths (backslashes, a drive colon, "\\" for a
// network share), exactly as documents written on Windows and stored report templates expect:
// HTMLToDos("file:///C|/My%20Docs/a.htm") is "C:\My Docs\a.htm". They never touch the disk,
// so they behave the same here.
//
// On Linux the engine resolves local names with the ...Path counterparts, which give '/'
// separated paths:
//   * HTMLToPath(S) decodes the escapes (DecodeURL), strips a "file:" prefix ("file:///x",
//     "file://localhost/x" and "file:/x" all give "/x"), turns every '\' into '/' (documents
//     written on Windows separate folders with backslashes) and a leading drive written with a
//     vertical bar ("C|") into "C:".
//   * HTMLServerToPath(S, Root) = HTMLToPath(S) trimmed, with Root put in front of a name that
//     begins with a single '/' (the server-root rule: "/img/a.png" lives under ServerRoot).
//   * CombinePath(Base, Rel) joins with exactly one '/'.
// A document's name Filename, met while the current document is the local file Cur, becomes
// a path like this (the local branch of the viewer's HtmlExpandFilename):
//   1. R := HTMLServerToPath(Filename, ServerRoot);
//   2. R beginning with '/' is already absolute (it is made canonical by the caller);
//   3. otherwise, unless IsAbsolutePath(R) (a Windows drive or share name, which does not exist
//      here and so stays missing) or the document's Base is "DosPath":
//        with a Base:  CombinePath(HTMLToPath(Base), R);
//        else:         the folder of HTMLToPath(Cur) (made absolute) followed by R.
// The result is only a candidate: whether it may be read is decided by TResourcePolicy
// (text/resource_policy.h), which canonicalises it and checks it against the allowed roots.
#pragma once

#include "common/types.h"

namespace pagivo {

// How a source is read.
enum ThtDocType { HTMLType, TextType, ImgType, XHtmlType, OtherType };

// ---- scheme, fragment and query splitting ------------------------------------------------
// ASCII letters, digits, '+', '-' and '.'.
bool IsValidSchemeChar(htChar Ch);
// From Pos, skips valid scheme characters; succeeds when at least two were passed and the
// character where the scan stopped is ':'; Pos is then that colon's position. A drive letter
// ("C:") is therefore never a scheme.
bool FindSchemeSep(const htString& S, int& Pos);
// At the first Sep: Rest := Sep and what follows, S := what precedes. Without Sep Rest is empty.
void SplitString(htString& S, htChar Sep, htString& Rest);

// Scheme := text before the scheme colon, Specific := text after it; without a scheme
// Scheme is empty and Specific is the whole input.
void SplitScheme(const htString& Src, htString& Scheme, htString& Specific);
// Name keeps the scheme, Rest gets the rest.
void SplitScheme(htString& Name, htString& Rest);
// Returns the rest; Name keeps the scheme.
htString SplitScheme(htString& Name);

// Splitting at the first '#'; the fragment keeps its '#'.
void SplitDest(const htString& Src, htString& Name, htString& Dest);
void SplitDest(htString& Name, htString& Dest);
htString SplitDest(htString& Name);
// Splitting at the first '?'; the query keeps its '?'.
void SplitQuery(const htString& Src, htString& Name, htString& Query);
void SplitQuery(htString& Name, htString& Query);
htString SplitQuery(htString& Name);

bool IsFullURL(const htString& S);       // FindSchemeSep(S, 1)
bool IsAbsolutePath(const htString& S);  // "X:..." or "\\..." (Windows form)

// ---- joining -----------------------------------------------------------------------------
// The folder part of a URL, ending with '/'.
htString GetURLBase(const htString& URL);
inline htString GetBase(const htString& URL) { return GetURLBase(URL); }
// Joins a base URL and a relative name and removes "/../" and "/./" segments.
htString CombineURL(const htString& Base, const htString& Rel);
inline htString Combine(const htString& Base, const htString& Rel) { return CombineURL(Base, Rel); }
// Joins with exactly one backslash.
htString CombineDos(const htString& Base, const htString& Rel);
// Joins with exactly one '/' (the Linux counterpart of CombineDos).
htString CombinePath(const htString& Base, const htString& Rel);
htString Normalize(const htString& URL);

// ---- parts -------------------------------------------------------------------------------
// The protocol of the URL (up to its first '?'), lower case; empty when none.
htString GetProtocol(const htString& URL);
void ParseURL(const htString& URL, htString& Proto, htString& User, htString& Password,
              htString& Host, htString& Port, htString& Path);
// Extension of up to 5 characters, without the dot, ignoring a query and a fragment.
htString GetURLExtension(const htString& URL);
// The text after the last '/', at most 255 characters.
htString GetURLFilenameAndExt(const htString& URL);

// ---- path forms --------------------------------------------------------------------------
htString DosToHTML(const htString& S);         // '\' -> '/', ':' -> '|' (but "://" kept)
htString DosToHtmlNoSharp(const htString& S);  // DosToHTML, and '#' -> "%23"
htString HTMLToDos(const htString& S);         // decoded, "file:" dropped, '/' -> '\', '|' -> ':'
htString HTMLServerToDos(const htString& S, const htString& Root);
htString HTMLToPath(const htString& S);        // Linux form, see the top of this file
htString HTMLServerToPath(const htString& S, const htString& Root);
// "res:///name.ext" -> ResName "name", ResType "ext".
void HTMLToRes(const htString& URL, htString& ResType, htString& ResName);

// ---- escapes -----------------------------------------------------------------------------
// Decodes "%XX" escapes; escaped UTF-8 sequences become their character. Malformed escapes
// (bad digits, bad or overlong sequences, too few characters) are left as they stand.
htString DecodeURL(const htString& S);
// Space, * < > # % " { } | \ ^ [ ] ` and + become "%XX" (upper-case hex); the rest stays.
htString EncodeUrl(const htString& S);

}  // namespace pagivo
