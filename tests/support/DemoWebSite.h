#pragma once
// The demo company's web site beside its web-conferencing service (one port, scripts/run.sh
// starts it with tavimo-testserver --meeting-service): the pages the company's addresses name
// (OA pages, the feedback page, the meeting entry joinmeeting.asp), each a short Chinese page
// saying what it stands for, and the update source under /update/ (files of a folder, e.g.
// files.ini and what it lists) so that an update can be tried with the demo.
#include "tests/support/HttpStub.h"

#include <QString>

// The answer for one request of the site; `updateFolder` holds the update source (empty:
// none is served).
THttpStub::TAnswer DemoWebPage(const THttpStub::TRequest& request, const QString& updateFolder);
