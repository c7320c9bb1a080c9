import type { ProgressStep } from '../../api/types';
import { t } from '../../texts';
import { formatEta, formatSpeed } from '../../lib/progressFormat';
import ProgressRing from './ProgressRing';
import StepIcon from './StepIcon';

export interface ProgressCardProps {
  percent?: number;
  indeterminate?: boolean;
  speed?: number | null;
  eta?: number | null;
  steps?: ProgressStep[];
  message?: string;
}

// The speed and time-left line, or null when neither is known.
export function speedEtaLine(speed?: number | null, eta?: number | null): string | null {
  const parts: string[] = [];
  const speedText = formatSpeed(speed);
  const etaText = formatEta(eta);
  if (speedText) parts.push(speedText);
  if (etaText) parts.push(t.progress.left + etaText);
  return parts.length > 0 ? parts.join(' · ') : null;
}

function stepNameClass(status: string): string {
  if (status === 'done') return 'text-quarn-text-muted';
  if (status === 'active') return 'font-semibold text-quarn-text';
  return 'text-quarn-text-muted-70';
}

export default function ProgressCard({ percent, indeterminate = false, speed, eta, steps, message }: ProgressCardProps) {
  const line = speedEtaLine(speed, eta);
  const hasSteps = steps !== undefined && steps.length > 0;
  return (
    <div
      className="progress-card rounded-2xl border border-quarn-border bg-quarn-surface-95 p-4 shadow-[0_25px_50px_-12px_rgba(0,0,0,0.5)] backdrop-blur-md"
      data-testid="progress-card"
    >
      <div className={`flex items-center justify-between ${hasSteps ? 'mb-3' : ''}`}>
        <div className="min-w-0 flex-1">
          <div className="truncate text-xs text-quarn-text-muted" data-testid="progress-message">
            {message || t.progress.loading}
          </div>
          <div className="mt-1 flex items-baseline gap-1.5">
            <span className="text-2xl font-black leading-none text-quarn-text tabular-nums" data-testid="progress-percent">
              {indeterminate ? '—' : `${percent ?? 0}%`}
            </span>
            {line && (
              <span className="text-[11px] text-quarn-text-muted tabular-nums" data-testid="progress-speed">
                {line}
              </span>
            )}
          </div>
        </div>
        <ProgressRing percent={percent} size={44} strokeWidth={4} indeterminate={indeterminate} />
      </div>
      {hasSteps && (
        <div className="flex flex-col gap-2" data-testid="progress-steps">
          {steps.map((step, i) => (
            <div key={`${i}-${step.name}`} className="flex items-center gap-2.5" data-testid="progress-step">
              <StepIcon status={step.status} />
              <span className={`min-w-0 flex-1 truncate text-xs ${stepNameClass(step.status)}`}>{step.name}</span>
              {step.status === 'active' && step.percent !== undefined && step.percent !== null && (
                <span className="shrink-0 text-[11px] text-quarn-accent tabular-nums">{step.percent}%</span>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
