/*
 * Counts answered requests and their durations per route, and renders both as text on request.
 * Recording and rendering take the same mutex, so a rendering shows a request in the counter and
 * in the histogram or in neither. Buckets are already cumulative when counted, which leaves the
 * rendering a plain walk over the maps.
 */
#include "server/metrics.h"

#include <cstdio>

namespace pagivo::server {

namespace {

const double kBounds[] = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};
constexpr size_t kBucketCount = sizeof kBounds / sizeof kBounds[0];

std::string Number(double V) {
  char B[64];
  // 17 significant digits let a double be read back unchanged; the bound 0.1 therefore appears as
  // 0.10000000000000001.
  std::snprintf(B, sizeof B, "%.17g", V);
  return B;
}

}  // namespace

void Metrics::Count(const std::string& Route, int Status, double Seconds) {
  std::lock_guard<std::mutex> L(FMutex);
  ++FRequests[{Route, Status}];
  Histogram& H = FDurations[Route];
  // A route's first request finds an empty histogram; the extra place is the +Inf bucket.
  if (H.Buckets.empty()) H.Buckets.assign(kBucketCount + 1, 0);
  // Raises each bucket whose bound is not below the time: 0.03 s counts in the ten from 0.05 to
  // 60, then in +Inf.
  for (size_t I = 0; I < kBucketCount; ++I)
    if (Seconds <= kBounds[I]) ++H.Buckets[I];
  ++H.Buckets[kBucketCount];
  H.Sum += Seconds;
  ++H.Count;
}

std::string Metrics::Text(const std::vector<Extra>& Gauges) const {
  std::lock_guard<std::mutex> L(FMutex);
  std::string T;
  T += "# HELP pagivo_http_requests_total HTTP requests answered, by route and status.\n";
  T += "# TYPE pagivo_http_requests_total counter\n";
  for (auto& [Key, N] : FRequests)
    T += "pagivo_http_requests_total{route=\"" + Key.first + "\",status=\"" +
         std::to_string(Key.second) + "\"} " + std::to_string(N) + "\n";
  T += "# HELP pagivo_http_request_duration_seconds Time from a request's arrival to its "
       "answer, by route.\n";
  T += "# TYPE pagivo_http_request_duration_seconds histogram\n";
  for (auto& [Route, H] : FDurations) {
    const std::string Label = "route=\"" + Route + "\"";
    for (size_t I = 0; I <= kBucketCount; ++I)
      T += "pagivo_http_request_duration_seconds_bucket{" + Label + ",le=\"" +
           (I < kBucketCount ? Number(kBounds[I]) : std::string("+Inf")) + "\"} " +
           std::to_string(H.Buckets[I]) + "\n";
    T += "pagivo_http_request_duration_seconds_sum{" + Label + "} " + Number(H.Sum) + "\n";
    T += "pagivo_http_request_duration_seconds_count{" + Label + "} " + std::to_string(H.Count) +
         "\n";
  }
  for (auto& G : Gauges) {
    T += "# HELP " + G.Name + " " + G.Help + "\n";
    T += "# TYPE " + G.Name + " " + G.Type + "\n";
    T += G.Name + " " + Number(G.Value) + "\n";
  }
  return T;
}

}  // namespace pagivo::server
