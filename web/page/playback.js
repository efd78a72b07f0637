// The player's order of frames: forward, in reverse, or back and forth over a range.

// The frame after `current` within { from, to } in `direction` ('forward', 'reverse' or 'bounce'),
// `heading` +1 or -1 the way back and forth goes now: { frame, heading }, or null where a player
// that does not loop stops (after the last of one pass; back and forth, once back at the start).
export function nextFrame(current, { from, to }, direction, heading, loop) {
  if (direction === 'forward' || direction === 'reverse') {
    const step = direction === 'forward' ? 1 : -1;
    const frame = current + step;
    if (frame >= from && frame <= to) return { frame, heading: step };
    return loop ? { frame: step > 0 ? from : to, heading: step } : null;
  }
  let frame = current + heading;
  if (frame > to) {
    heading = -1;
    frame = Math.max(from, current - 1);
  }
  if (frame < from) {
    if (!loop) return null;
    heading = 1;
    frame = Math.min(to, current + 1);
  }
  return { frame, heading };
}

// Where a pass in `direction` begins, and its heading.
export function firstFrame({ from, to }, direction) {
  return direction === 'reverse' ? { frame: to, heading: -1 } : { frame: from, heading: 1 };
}
