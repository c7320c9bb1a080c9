import { useState } from 'react';
import { launcherApi } from '../../api/launcherApi';
import { chooseLinks, defaultNews, defaultWiki } from '../../config/links';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import { BookIcon, InfoIcon } from '../../components/icons';

type Tab = 'news' | 'wiki';

export function openLink(url: string): void {
  // Not awaited and its failure ignored: a link that the browser cannot open leaves the page as it was, and
  // nothing here has a place to show the error.
  launcherApi.openExternal(url).catch(() => {});
}

export default function NewsWikiPanel() {
  const config = useLauncherStore((s) => s.config);
  const [tab, setTab] = useState<Tab>('news');
  const items = tab === 'news' ? chooseLinks(config?.news, defaultNews) : chooseLinks(config?.wiki, defaultWiki);
  const tabClass = (which: Tab) =>
    `rounded-lg border px-3 py-1.5 text-xs font-semibold transition-colors duration-150 ${
      tab === which
        ? 'border-quarn-accent-30 bg-quarn-accent-15 text-quarn-accent'
        : 'border-transparent text-quarn-text-muted hover:text-quarn-text'
    }`;
  return (
    <div className="glass overflow-hidden rounded-2xl" data-testid="news-wiki">
      <div className="flex gap-1 border-b border-quarn-white-5 px-4 pb-2 pt-3">
        <button type="button" className={tabClass('news')} onClick={() => setTab('news')}>
          {t.content.news}
        </button>
        <button type="button" className={tabClass('wiki')} onClick={() => setTab('wiki')}>
          {t.content.wiki}
        </button>
      </div>
      <div className="flex flex-col gap-1 p-3">
        {items.map((item, i) => (
          <button
            type="button"
            key={`${i}-${item.url}`}
            onClick={() => openLink(item.url)}
            className="group flex w-full items-center gap-3 rounded-xl px-3 py-2.5 text-left transition-colors duration-150 hover:bg-quarn-white-5"
            data-testid="link-item"
          >
            <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-xl border border-quarn-accent-20 bg-quarn-accent-10 text-quarn-accent transition-colors duration-150 group-hover:bg-quarn-accent-20">
              {tab === 'news' ? <InfoIcon size={16} /> : <BookIcon size={16} />}
            </span>
            <span className="flex min-w-0 flex-1 flex-col">
              <span className="truncate text-sm font-medium text-quarn-text group-hover:text-white">{item.title}</span>
              {typeof item.description === 'string' && item.description !== '' && (
                <span className="truncate text-xs text-quarn-text-muted">{item.description}</span>
              )}
              {typeof item.date === 'string' && item.date !== '' && (
                <span className="text-[10px] uppercase tracking-[0.05em] text-quarn-accent-70">{item.date}</span>
              )}
            </span>
            <span className="shrink-0 text-quarn-text-muted transition-all duration-150 group-hover:translate-x-0.5 group-hover:text-quarn-accent">
              →
            </span>
          </button>
        ))}
      </div>
    </div>
  );
}
