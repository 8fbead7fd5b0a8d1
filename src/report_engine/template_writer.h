// Writes a loaded report template back as XML, in the form the template reader takes: the
// report's title and locale, parameters, variables, data sets, pages, bands and objects. Of each
// object only the published properties that differ from their defaults are written, then its
// content (an HTML object's HTML as CDATA, a text object's text) and, when asked, its stored
// blocks ("CSSCache", "ImageCache", ... as <property encoding="base64">) as the object defines
// them for its EmbeddedObjects setting.
//
// File names (data files, scripts, an HTML object's FilePath) are written relative to the
// folder of the file written when they lie inside it, else as absolute names. HTML read from
// <html src> is written into the template. Loading what was written gives the same report, and
// writing that again gives the same bytes.
#pragma once

#include <string>

#include "report_engine/report_template.h"

namespace pagivo {

struct TnzoTemplateSaveOptions {
  // Write each object's stored blocks (its style sheets and pictures when EmbeddedObjects
  // says so), so that the template renders without the files they came from.
  bool Caches = false;
};

// The XML of the template, as written to OutFile (names are made relative to its folder).
std::string SaveTemplateToString(const TnzoReportTemplate& T, const std::string& OutFile,
                                 const TnzoTemplateSaveOptions& Options = {});

}  // namespace pagivo
