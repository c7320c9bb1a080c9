import type { ButtonHTMLAttributes } from 'react';

// The looks a button of the launcher takes: its colours, border and weight. Shape, padding and place stay with
// the caller, as they differ from one dialog to the next.
const VARIANT = {
  // The dialog's main action: filled with the accent.
  primary: 'bg-quarn-accent font-bold text-quarn-dark hover:bg-quarn-accent-hover',
  // The cancel beside a primary one.
  secondary: 'border border-quarn-border font-medium text-quarn-text-muted hover:border-quarn-text-muted hover:text-quarn-text',
  // A small tool of a panel's header.
  outline: 'border border-quarn-border text-quarn-text-muted hover:bg-quarn-surface-light hover:text-quarn-text',
  // A way out that should not draw the eye.
  quiet: 'text-quarn-text-muted hover:bg-quarn-white-5 hover:text-quarn-text',
  accentSoft: 'border border-quarn-accent-40 bg-quarn-accent-15 font-medium text-quarn-accent hover:bg-quarn-accent-25',
  dangerSoft: 'border border-quarn-error-30 bg-quarn-error-15 font-medium text-quarn-error hover:bg-quarn-error-25',
  // A square with one icon, seen only on hover.
  icon: 'flex items-center justify-center border border-transparent text-quarn-text-muted hover:border-quarn-border hover:bg-quarn-surface-light hover:text-quarn-text',
  dangerIcon:
    'flex items-center justify-center border border-transparent text-quarn-text-muted hover:border-quarn-error-30 hover:bg-quarn-error-20 hover:text-quarn-error',
} as const;

export type ButtonVariant = keyof typeof VARIANT;

const TEXT_SIZE = { sm: 'text-xs', md: 'text-sm' } as const;
const DISABLED_OPACITY = { 50: 'disabled:opacity-50', 60: 'disabled:opacity-60' } as const;

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant: ButtonVariant;
  // Text size; an icon button has none.
  size?: keyof typeof TEXT_SIZE;
  // Shrinks a little while pressed.
  pressable?: boolean;
  // How far a disabled button fades: a busy one that still shows its progress fades less.
  disabledOpacity?: keyof typeof DISABLED_OPACITY;
}

function buttonClass({
  variant,
  size = 'md',
  pressable = false,
  disabledOpacity = 50,
  className,
}: Pick<ButtonProps, 'variant' | 'size' | 'pressable' | 'disabledOpacity' | 'className'>): string {
  const iconOnly = variant === 'icon' || variant === 'dangerIcon';
  return [
    VARIANT[variant],
    iconOnly ? null : TEXT_SIZE[size],
    pressable ? 'transition-all duration-150 active:scale-95' : 'transition-colors duration-150',
    'disabled:cursor-not-allowed',
    DISABLED_OPACITY[disabledOpacity],
    className,
  ]
    .filter(Boolean)
    .join(' ');
}

export default function Button({ variant, size, pressable, disabledOpacity, className, type = 'button', ...rest }: ButtonProps) {
  return <button type={type} className={buttonClass({ variant, size, pressable, disabledOpacity, className })} {...rest} />;
}
