import type { ComponentType } from 'preact';
import type { ViewName } from '../viewSelection.ts';
import { OwnerView } from './OwnerView.tsx';
import { PopoverView } from './PopoverView.tsx';
import { PreviewView } from './PreviewView.tsx';
import { TodayView } from './TodayView.tsx';

export const VIEWS: Readonly<Record<ViewName, ComponentType>> = {
  popover: PopoverView,
  today: TodayView,
  preview: PreviewView,
  owner: OwnerView,
};
