# pagivo serve in a container: a build stage with the compilers and -dev packages, then a
# run-time image with only the shared libraries and fonts, running as a non-root user.
#
#   docker build -t pagivo .
#   docker run --rm -p 8080:8080 pagivo
#
# docs/service.md tells how to run it on Kubernetes (deploy/).

# The -dev packages here and the run-time ones below follow PAGIVO_PKG_MODULES in
# CMakeLists.txt and scripts/install-deps.sh: add a library to all three.
FROM debian:bookworm AS build
RUN apt-get update \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      build-essential cmake ninja-build pkg-config \
      libcairo2-dev libpixman-1-dev libfreetype-dev libfontconfig-dev \
      libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev \
      libssl-dev libpugixml-dev libsqlite3-dev nlohmann-json3-dev libcpp-httplib-dev zlib1g-dev \
      libzint-dev \
 && rm -rf /var/lib/apt/lists/*
WORKDIR /src
COPY . .
RUN cmake -S . -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAGIVO_TESTS=OFF \
 && cmake --build /build --target pagivo \
 && install -D -s /build/pagivo /opt/pagivo/bin/pagivo \
 && install -D -m 644 fonts/fonts.conf /opt/pagivo/share/pagivo/fonts.conf

FROM debian:bookworm-slim
# The libraries the program links, the fonts its font configuration names, and fontconfig,
# whose install builds the system font cache (the non-root user then writes none).
RUN apt-get update \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      libcairo2 libpixman-1-0 libfreetype6 libfontconfig1 fontconfig \
      libpng16-16 libjpeg62-turbo libgif7 libwebp7 \
      libssl3 libpugixml1v5 libsqlite3-0 libcpp-httplib0.11 zlib1g libzint2.11 \
      fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei \
 && rm -rf /var/lib/apt/lists/* \
 && fc-cache -s \
 && useradd --system --uid 10001 --user-group --home-dir /nonexistent --shell /usr/sbin/nologin pagivo
# The program finds its font configuration beside itself, in ../share/pagivo/.
COPY --from=build /opt/pagivo /opt/pagivo
USER 10001:10001
# Request folders go here; on Kubernetes it is an emptyDir, so the root file system may be
# read-only. fontconfig's own cache for the user goes under it too.
ENV TMPDIR=/tmp XDG_CACHE_HOME=/tmp/cache
EXPOSE 8080
# SIGTERM (docker stop, a rolling update) finishes the requests in flight, then exits.
STOPSIGNAL SIGTERM
ENTRYPOINT ["/opt/pagivo/bin/pagivo", "serve", "--listen", "0.0.0.0:8080"]
