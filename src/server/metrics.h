// The server's counters in the Prometheus text format: requests by route and status, request
// durations as histograms by route, and the gauges the caller adds.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pagivo::server {

class Metrics {
 public:
  void Count(const std::string& Route, int Status, double Seconds);
  // The text: counters and histograms, then each gauge (name, help, type, value) as given.
  struct Extra {
    std::string Name, Help, Type;
    double Value;
  };
  std::string Text(const std::vector<Extra>& Gauges) const;

 private:
  struct Histogram {
    std::vector<long> Buckets;  // one a bound, then +Inf
    double Sum = 0;
    long Count = 0;
  };
  mutable std::mutex FMutex;
  std::map<std::pair<std::string, int>, long> FRequests;
  std::map<std::string, Histogram> FDurations;
};

}  // namespace pagivo::server
