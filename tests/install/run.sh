#!/usr/bin/env bash
# Installs the built tree into a temporary prefix, then builds and runs the examples of
# docs/embedding.md against the installed copy only: the C++ one with find_package, the C one
# with pkg-config (shared and static), the Python one with the installed binding.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/pagivo/pagivo.h include/pagivo/pagivo_c.h include/pagivo/version.h \
         share/pagivo/fonts.conf share/pagivo/python/pagivo.py bin/pagivo lib/libpagivo.a \
         lib/pkgconfig/pagivo.pc lib/pkgconfig/pagivo-static.pc lib/cmake/Pagivo/PagivoConfig.cmake; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# Nothing but the interface leaves the shared library, and the soname carries the version.
soname=$(objdump -p "$prefix/lib/libpagivo.so" | awk '/SONAME/ {print $2}')
version=$(sed -n 's/^#define PAGIVO_VERSION_STRING "\(.*\)"/\1/p' "$prefix/include/pagivo/version.h")
[ "$soname" = "libpagivo.so.${version%.*}" ] || { echo "soname $soname for $version"; exit 1; }
if nm -D --defined-only "$prefix/lib/libpagivo.so" | grep -q Tnzo; then
  echo "the shared library exports engine classes"; exit 1
fi
"$prefix/bin/pagivo" --help >/dev/null

python3 "$src/tests/install/extract_examples.py" "$src/docs/embedding.md" "$work/ex" >/dev/null

# The run folder holds nothing but what the examples write.
run() { (cd "$work/run-$1" && shift && "$@"); }
mkdir -p "$work/run-cpp" "$work/run-c" "$work/run-c-static" "$work/run-py"

# C++ with find_package.
cmake -S "$work/ex/cpp" -B "$work/cpp" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cpp" >/dev/null
out=$(run cpp "$work/cpp/invoice")
grep -q "^Invoice: 400 x " <<<"$out" || { echo "C++ example: $out"; exit 1; }
grep -q "^report pages: 1$" <<<"$out" || { echo "C++ example: $out"; exit 1; }
grep -q "^error 2: Can't locate file" <<<"$out" || { echo "C++ example: $out"; exit 1; }
grep -q "^streamed pages: 1$" <<<"$out" && grep -q "^PNG pages: [1-9]" <<<"$out" ||
  { echo "C++ example: $out"; exit 1; }
for f in invoice.png invoice.pdf invoice-pages.pdf invoice-page-1.png prices.pdf prices-1.png \
    prices-streamed.pdf prices-kept.png; do
  [ -s "$work/run-cpp/$f" ] || { echo "C++ example wrote no $f"; exit 1; }
done

# C with pkg-config, against the shared and the static library.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cc -std=c99 -Wall -Wextra -Werror "$work/ex/c/main.c" $(pkg-config --cflags --libs pagivo) \
  -Wl,-rpath,"$prefix/lib" -o "$work/hello"
readelf -d "$work/hello" | grep -q "libpagivo.so" || { echo "not linked to the .so"; exit 1; }
cc -std=c99 "$work/ex/c/main.c" $(pkg-config --cflags --libs pagivo-static) -o "$work/hello-static"
readelf -d "$work/hello-static" | grep -q "libpagivo.so" && { echo "static build uses the .so"; exit 1; }
for exe in hello hello-static; do
  dir=run-c; [ "$exe" = hello ] || dir=run-c-static
  out=$(cd "$work/$dir" && "$work/$exe")
  grep -q "^laid out at 300: 300 x " <<<"$out" || { echo "C example ($exe): $out"; exit 1; }
  grep -q "^refused: " <<<"$out" && grep -q "^closed: the handle is closed" <<<"$out" ||
    { echo "C example ($exe): $out"; exit 1; }
  grep -q "^pages: [1-9]" <<<"$out" || { echo "C example ($exe): $out"; exit 1; }
  [ -s "$work/$dir/hello.png" ] && [ -s "$work/$dir/hello-page-1.png" ] ||
    { echo "C example ($exe) wrote no picture"; exit 1; }
done

# Python with the installed binding, which finds the installed library by itself.
out=$(cd "$work/run-py" && env -u PAGIVO_LIBRARY PYTHONPATH="$prefix/share/pagivo/python" \
  python3 "$work/ex/python/example.py")
grep -q "^Menu 320 " <<<"$out" && grep -q "^report pages: 1$" <<<"$out" &&
  grep -q "^refused (code 1): " <<<"$out" && grep -q "^streamed pages: 1$" <<<"$out" &&
  grep -q "^PNG pages: [1-9]" <<<"$out" || { echo "Python example: $out"; exit 1; }
for f in menu.png menu.pdf menu-pages.pdf menu-page-1.png dishes.pdf dishes-streamed.pdf; do
  [ -s "$work/run-py/$f" ] || { echo "Python example wrote no $f"; exit 1; }
done
echo "installed, and the C++, C and Python examples ran against it"
