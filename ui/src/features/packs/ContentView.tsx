import { projectLinks } from '../../config/links';
import { useLauncherStore } from '../../store/useLauncherStore';
import { PRODUCT_LETTER, t } from '../../texts';
import { ChatBubbleIcon, PaperPlaneIcon, PlayButtonIcon, WarningIcon } from '../../components/icons';
import PackActionArea from './PackActionArea';
import Button from '../../components/Button';
import ProgressRing from '../../components/progress/ProgressRing';
import { configFailure } from './configFailure';
import NewsWikiPanel, { openLink } from './NewsWikiPanel';

const socialLinks = [
  { name: 'Telegram', href: projectLinks.telegram, icon: PaperPlaneIcon },
  { name: 'YouTube', href: projectLinks.youtube, icon: PlayButtonIcon },
  { name: 'Discord', href: projectLinks.discord, icon: ChatBubbleIcon },
];

// In place of a pack when the list of packs could not be fetched: what happened, and a way to try again.
function ConfigFailure({ failure }: { failure: string }) {
  const { headline, detail } = configFailure(failure);
  const loading = useLauncherStore((s) => s.configLoading);
  const fetchConfig = useLauncherStore((s) => s.fetchConfig);
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-4 px-10 text-center" data-testid="config-failure">
      <WarningIcon size={32} className="text-quarn-error" />
      <div className="max-w-md text-sm text-quarn-text" data-testid="config-failure-text">
        {headline}
      </div>
      <div className="max-w-md break-words text-xs text-quarn-text-muted" data-testid="config-failure-detail">
        {detail}
      </div>
      <Button
        variant="primary"
        disabled={loading}
        disabledOpacity={60}
        onClick={() => void fetchConfig()}
        className="rounded-full px-5 py-2"
        data-testid="retry-config"
      >
        {loading ? t.content.retryingConfig : t.content.retryConfig}
      </Button>
    </div>
  );
}

export default function ContentView() {
  // Follows both the selection and the pack list.
  const pack = useLauncherStore((s) => s.getSelectedPack());
  const configError = useLauncherStore((s) => s.configError);
  const configLoading = useLauncherStore((s) => s.configLoading);

  if (!pack) {
    if (configError !== null) return <ConfigFailure failure={configError} />;
    // Nothing to invite a choice with until the list is in.
    if (configLoading)
      return (
        <div className="flex flex-1 flex-col items-center justify-center gap-3 text-quarn-text-muted" data-testid="content-loading">
          <ProgressRing size={26} strokeWidth={3} indeterminate />
          <div className="text-sm">{t.packList.loading}</div>
        </div>
      );
    return (
      <div className="flex flex-1 flex-col items-center justify-center" data-testid="content-placeholder">
        <div className="flex h-16 w-16 items-center justify-center rounded-2xl border border-quarn-border bg-quarn-surface-light text-3xl font-black text-quarn-accent">
          {PRODUCT_LETTER}
        </div>
        <div className="mt-4 text-sm text-quarn-text-muted">{t.content.choosePack}</div>
      </div>
    );
  }

  return (
    <div className="relative flex-1 overflow-hidden" data-testid="content-view" data-shown-pack={pack.id}>
      <div key={`bg-${pack.id}`} className="animate-zoom-in absolute inset-0">
        {pack.assets.background_banner && (
          <img src={pack.assets.background_banner} alt="" draggable={false} className="h-full w-full object-cover" />
        )}
        <div className="absolute inset-0 bg-gradient-to-r from-quarn-dark-40 via-quarn-dark-10 to-quarn-dark-30" />
        <div className="absolute inset-0 bg-gradient-to-t from-quarn-dark-70 via-quarn-dark-5 to-transparent" />
      </div>
      <div key={`fg-${pack.id}`} className="relative flex h-full flex-col">
        <div className="animate-slide-left px-10 pt-10">
          <div className="mb-4 h-24">
            {pack.assets.main_logo && (
              <img
                src={pack.assets.main_logo}
                alt={pack.name}
                draggable={false}
                className="h-full w-auto max-w-[400px] object-contain"
                data-testid="pack-logo"
              />
            )}
          </div>
          <div className="flex items-center gap-3">
            <span
              className="rounded-full border border-quarn-accent-30 bg-quarn-accent-15 px-3 py-1 text-xs font-semibold text-quarn-accent"
              data-testid="pack-version"
            >
              v{pack.version}
            </span>
            <span className="text-sm text-quarn-text-muted" data-testid="pack-loader">
              {`${pack.modloader ?? ''} ${pack.mc_version ?? ''}`}
            </span>
          </div>
        </div>
        <div className="flex-1" />
        <div className="flex items-end justify-between gap-8 px-10 pb-10">
          <div className="w-80 shrink-0">
            <NewsWikiPanel />
          </div>
          <div className="relative flex flex-col items-end gap-3 pb-1">
            <PackActionArea key={pack.id} pack={pack} />
          </div>
        </div>
        <div className="absolute right-6 top-6 flex gap-2">
          {socialLinks.map(({ name, href, icon: Icon }) => (
            <Button variant="overlayIcon" key={name} title={name} onClick={() => openLink(href)} className="h-9 w-9 rounded-xl">
              <Icon size={20} />
            </Button>
          ))}
        </div>
      </div>
    </div>
  );
}
