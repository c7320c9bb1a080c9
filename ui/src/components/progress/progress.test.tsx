import { render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import ProgressCard from './ProgressCard';
import ProgressRing from './ProgressRing';

describe('ProgressRing', () => {
  const arc = (container: HTMLElement) => container.querySelector('[data-testid="progress-arc"]')!;
  // Size 44, stroke 4: radius 20, circumference 40π.
  const circumference = 2 * Math.PI * 20;
  it.each([
    { why: 'half', percent: 50, indeterminate: false, drawn: 0.5 },
    { why: 'above 100 draws a full ring', percent: 130, indeterminate: false, drawn: 1 },
    { why: 'below 0 draws nothing', percent: -5, indeterminate: false, drawn: 0 },
    { why: 'absent draws nothing', percent: undefined, indeterminate: false, drawn: 0 },
    { why: 'indeterminate draws a quarter whatever the percent', percent: 90, indeterminate: true, drawn: 0.25 },
  ])('$why', ({ percent, indeterminate, drawn }) => {
    const { container } = render(<ProgressRing percent={percent} size={44} strokeWidth={4} indeterminate={indeterminate} />);
    const offset = Number(arc(container).getAttribute('stroke-dashoffset'));
    expect(offset).toBeCloseTo(circumference * (1 - drawn), 6);
    expect(container.querySelector('svg')!.classList.contains('animate-spin')).toBe(indeterminate);
  });
});

describe('ProgressCard', () => {
  it.each([
    { why: 'absent percent shows 0%', props: {}, percent: '0%', line: null, message: 'Загрузка...' },
    { why: 'percent is shown unlimited', props: { percent: 130, message: 'Ассеты: 1/2' }, percent: '130%', line: null, message: 'Ассеты: 1/2' },
    { why: 'negative percent', props: { percent: -5 }, percent: '-5%', line: null, message: 'Загрузка...' },
    { why: 'indeterminate shows a dash', props: { percent: 40, indeterminate: true }, percent: '—', line: null, message: 'Загрузка...' },
    { why: 'empty message falls back', props: { message: '' }, percent: '0%', line: null, message: 'Загрузка...' },
    { why: 'speed alone', props: { speed: 2048 }, percent: '0%', line: '2 КБ/с', message: 'Загрузка...' },
    { why: 'eta alone, zero included', props: { eta: 0, speed: null }, percent: '0%', line: 'осталось 0 сек', message: 'Загрузка...' },
    { why: 'both joined by a middle dot', props: { speed: 1572864, eta: 125 }, percent: '0%', line: '1.5 МБ/с · осталось 2 мин 5 сек', message: 'Загрузка...' },
  ])('$why', ({ props, percent, line, message }) => {
    render(<ProgressCard {...props} />);
    expect(screen.getByTestId('progress-percent')).toHaveTextContent(percent);
    expect(screen.getByTestId('progress-message')).toHaveTextContent(message);
    if (line === null) expect(screen.queryByTestId('progress-speed')).toBeNull();
    else expect(screen.getByTestId('progress-speed').textContent).toBe(line);
  });

  it('shows step marks, and a percent only for an active step that has one', () => {
    render(
      <ProgressCard
        steps={[
          { name: 'Загрузка Java', status: 'done', percent: 100 },
          { name: 'Манифест', status: 'active', percent: 40 },
          { name: 'Загрузка Minecraft', status: 'active' },
          { name: 'Ассеты', status: 'pending' },
        ]}
      />,
    );
    const rows = screen.getAllByTestId('progress-step');
    expect(rows.map((row) => row.querySelector('[data-step-icon]')!.getAttribute('data-step-icon'))).toEqual([
      'done', 'active', 'active', 'pending',
    ]);
    expect(rows.map((row) => row.textContent)).toEqual(['Загрузка Java', 'Манифест40%', 'Загрузка Minecraft', 'Ассеты']);
    expect(within(rows[1]).getByText('Манифест')).toHaveClass('font-semibold');
  });

  it('draws no step list for an empty one', () => {
    render(<ProgressCard steps={[]} />);
    expect(screen.queryByTestId('progress-steps')).toBeNull();
  });
});
