import { useEffect, useRef } from 'react';
import { t } from '../../texts';
import type { SkinModel } from './skinRules';

const items: Array<{ model: SkinModel; label: string }> = [
  { model: 'classic', label: t.skin.classic },
  { model: 'slim', label: t.skin.slim },
];

// The arm-model choice above the controls; a click anywhere else closes it.
export default function ModelMenu({
  model,
  onChoose,
  onDismiss,
}: {
  model: SkinModel;
  onChoose: (model: SkinModel) => void;
  onDismiss: () => void;
}) {
  const menuRef = useRef<HTMLDivElement>(null);
  // The layer below covers the whole window only while no ancestor is transformed; during the dialog's opening
  // zoom it covers just the card. A press anywhere outside the menu closes it either way.
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) onDismiss();
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [onDismiss]);
  return (
    <>
      <div className="fixed inset-0 z-10" onClick={onDismiss} data-testid="model-menu-dismiss" />
      <div
        ref={menuRef}
        className="animate-scale-in absolute bottom-full left-0 z-20 mb-2 flex w-full flex-col gap-1 rounded-xl border border-quarn-border bg-quarn-surface p-1.5"
        data-testid="model-menu"
      >
        {items.map((item) => (
          <button
            key={item.model}
            type="button"
            onClick={() => onChoose(item.model)}
            className={`w-full rounded-lg border px-3 py-2 text-xs font-medium transition-colors duration-150 ${
              item.model === model
                ? 'border-quarn-accent-40 bg-quarn-accent-15 text-quarn-accent'
                : 'border-quarn-border bg-quarn-dark text-quarn-text-muted hover:text-quarn-text'
            }`}
            data-testid={`model-${item.model}`}
            aria-pressed={item.model === model}
          >
            {item.label}
          </button>
        ))}
      </div>
    </>
  );
}
