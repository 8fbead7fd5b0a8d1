// Paged output and report parameters over the engine's paging and the report engine.
#include "api/internal.h"

#include "engine/pagivo.h"
#include "report_engine/report_template.h"

namespace pagivo::api {

std::vector<uint8_t> RenderPaged(TnzoPagivo& E, const PageOptions& O) {
  (void)E;
  (void)O;
  throw Error(Error::RenderFailed, "paged PDF output is not available in this build");
}

void ApplyParams(TnzoReportTemplate& T, const std::map<std::string, std::string>& Params) {
  (void)T;
  (void)Params;
  throw Error(Error::InvalidArgument, "report parameters are not available in this build");
}

}  // namespace pagivo::api
