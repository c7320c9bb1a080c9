import { t } from '../../texts';

// The backend's own words for a request that got no answer (refused, timed out, unknown host), and for an answer
// outside 200 to 299 ("HTTP 503 Service Unavailable <address>").
const kUnreachable = /^error sending request for url \(/;
const kErrorStatus = /^HTTP \d{3} /;
// The page's fresh query on each fetch means nothing to the player.
const kFreshQuery = /\?_t=\d+/g;

// What the failure screen says about a failed configuration fetch: the headline names what happened, the detail
// is the failure's text without the fetch's fresh query.
export function configFailure(failure: string): { headline: string; detail: string } {
  let headline = t.packList.failed;
  if (kUnreachable.test(failure)) headline = t.content.configFailed;
  else if (kErrorStatus.test(failure)) headline = t.packList.errorStatus;
  return { headline, detail: failure.replace(kFreshQuery, '') };
}
