interface ProgressRingProps {
  percent?: number;
  size?: number;
  strokeWidth?: number;
  indeterminate?: boolean;
  className?: string;
}

// A circular progress in the current text colour; indeterminate draws a turning quarter arc.
export default function ProgressRing({
  percent,
  size = 24,
  strokeWidth = 3,
  indeterminate = false,
  className = '',
}: ProgressRingProps) {
  const radius = (size - strokeWidth) / 2;
  const circumference = 2 * Math.PI * radius;
  const shown = Math.min(100, Math.max(0, percent ?? 0));
  const offset = indeterminate ? 0.75 * circumference : circumference - (shown / 100) * circumference;
  const centre = size / 2;
  return (
    <svg
      width={size}
      height={size}
      viewBox={`0 0 ${size} ${size}`}
      className={`${indeterminate ? 'animate-spin' : ''} ${className}`.trim()}
      data-testid="progress-ring"
      data-indeterminate={indeterminate ? 'true' : 'false'}
    >
      <circle
        cx={centre}
        cy={centre}
        r={radius}
        fill="none"
        stroke="currentColor"
        strokeWidth={strokeWidth}
        opacity={0.2}
      />
      <circle
        cx={centre}
        cy={centre}
        r={radius}
        fill="none"
        stroke="currentColor"
        strokeWidth={strokeWidth}
        strokeLinecap="round"
        strokeDasharray={circumference}
        strokeDashoffset={offset}
        transform={`rotate(-90 ${centre} ${centre})`}
        opacity={indeterminate ? 0.8 : 1}
        style={indeterminate ? undefined : { transition: 'stroke-dashoffset 0.3s cubic-bezier(0.4, 0, 0.2, 1)' }}
        className="progress-arc"
        data-testid="progress-arc"
      />
    </svg>
  );
}
