// The small status mark of one progress step.
export default function StepIcon({ status }: { status: string }) {
  if (status === 'done') {
    return (
      <span
        className="flex h-4 w-4 shrink-0 items-center justify-center rounded-full border border-quarn-green-40 bg-quarn-green-20"
        data-step-icon="done"
      >
        <svg width={10} height={10} viewBox="0 0 24 24" fill="none" className="stroke-quarn-green" strokeWidth={3} strokeLinecap="round" strokeLinejoin="round">
          <path d="M5 12.5l4.5 4.5L19 7.5" />
        </svg>
      </span>
    );
  }
  if (status === 'active') {
    return (
      <span
        className="flex h-4 w-4 shrink-0 items-center justify-center rounded-full border border-quarn-accent-40 bg-quarn-accent-20"
        data-step-icon="active"
      >
        <svg width={10} height={10} viewBox="0 0 24 24" className="animate-spin fill-quarn-accent">
          <circle cx={12} cy={12} r={10} fill="none" className="stroke-quarn-accent" strokeWidth={4} opacity={0.25} />
          <path d="M12 2a10 10 0 0 1 10 10H12z" opacity={0.75} />
        </svg>
      </span>
    );
  }
  return (
    <span
      className="flex h-4 w-4 shrink-0 items-center justify-center rounded-full border border-quarn-border bg-quarn-surface-light"
      data-step-icon="pending"
    >
      <span className="h-1 w-1 rounded-full bg-quarn-text-muted-60" />
    </span>
  );
}
