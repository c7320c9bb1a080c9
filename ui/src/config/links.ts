// The project's addresses shown by the content view; build settings with defaults.
import type { LinkItem } from '../api/types';
import { defaultNewsTexts, defaultWikiTexts } from '../texts';

export const projectLinks = __QUARN_LINKS__;

export const defaultNews: LinkItem[] = [{ ...defaultNewsTexts[0], url: projectLinks.telegram }];

export const defaultWiki: LinkItem[] = [
  { ...defaultWikiTexts[0], url: projectLinks.wiki },
  { ...defaultWikiTexts[1], url: `${projectLinks.wiki}/rules` },
  { ...defaultWikiTexts[2], url: `${projectLinks.wiki}/getting-started` },
];

// A configured list replaces the built-in one only when it holds at least one item.
export function chooseLinks(configured: unknown, fallback: LinkItem[]): LinkItem[] {
  return Array.isArray(configured) && configured.length > 0 ? (configured as LinkItem[]) : fallback;
}
